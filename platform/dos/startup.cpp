// Start of a .COM program in the tiny model. DOS loads the file at offset 100h of one segment,
// after the program segment prefix, and jumps to its first byte. The start-up code makes all
// segment registers that segment, puts the stack at its top (with the upper half of ESP zero,
// since the compiler addresses through the whole register), clears the bss, initialises the
// FPU (64-bit significand, rounding to nearest), runs the static constructors, calls main and
// ends the process with its result.
asm(R"(
    .section .text.entry,"ax",@progbits
    .globl _start
_start:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    fninit
    movl $__init_array_start, %ebx
1:  cmpl $__init_array_end, %ebx
    jae 2f
    calll *(%ebx)
    addl $4, %ebx
    jmp 1b
2:  calll main
    movzbl %al, %eax
    pushl %eax
    calll _ZN6sphere9terminateEh
)");
