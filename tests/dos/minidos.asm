; The least DOS that runs one .COM program on an emulated PC, for the tests.
;
; A boot image: this boot sector, the resident part below and the program (incbin PROGRAM).
; The boot sector loads the rest of the image, which builds a program segment prefix, copies
; the program to offset 100h of its segment and jumps there. Interrupt 21h answers exactly the
; functions the programs use: 0Bh, 07h, 40h, 44h/00h and 4Ch (interrupt 20h as well).
;
; What the test sees, on the debug console (port E9h), one marker a line:
;   [ROW n]   function 0Bh asked for the n-th time (the renderer asks after every row)
;   [KEY n]   the first time function 0Bh found a key waiting, at its n-th call
;   [WAIT]    function 07h found no key and waits for one
;   [READ c]  function 07h returns the code c
;   [HOLD]    the program asks for text mode 03h; the graphics screen is held until a key
;             comes, which is taken and thrown away, and the mode set then goes to the BIOS
;   [BREAK]   function 0Bh found Ctrl-C: the program ends without closing; the screen is
;             held until a key comes, as for [HOLD]
;   [EXIT n]  function 4Ch with status n; then the status goes to QEMU's isa-debug-exit
;             device at port F4h, and QEMU ends with exit code 2n + 1
;   [UNKNOWN] any other call of interrupt 21h (then exit status 127)
; Bytes that the program writes to any handle go to the debug console too, between markers.
;
; Two settings in the boot sector, which the test patches:
;   byte 509        what standard output is: 0 the console (IOCTL 4400h reports a character
;                   device, and the text is also shown on the screen), 1 a file
;   word at 506     0, or a row n: function 0Bh, asked for the n-th time, writes [PAUSE n] and
;                   waits until a key has been typed, then answers that none is waiting yet, as
;                   if the key had come just after the test; so the key comes during row n + 1

bits 16
org 0x7C00

%ifndef PROGRAM
%error "define PROGRAM as the path of the .COM file"
%endif

RESIDENT_SEG    equ 0x07E0          ; the image after the boot sector, at linear 7E00h
PSP_SEG         equ 0x2000
DEBUG_CONSOLE   equ 0xE9
DEBUG_EXIT      equ 0xF4
CHUNK_SECTORS   equ 32

; ---------------------------------------------------------------- boot sector
boot:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 0x7C00
    sti
    cld
    mov [boot_drive], dl
.next_chunk:
    mov ax, [sectors_left]
    test ax, ax
    jz .loaded
    cmp ax, CHUNK_SECTORS
    jbe .read
    mov ax, CHUNK_SECTORS
.read:
    mov [dap_count], ax
    mov si, dap
    mov dl, [boot_drive]
    mov ah, 0x42
    int 0x13
    jc .disk_error
    mov ax, CHUNK_SECTORS
    cmp ax, [sectors_left]
    jbe .advance
    mov ax, [sectors_left]
.advance:
    sub [sectors_left], ax
    add [dap_lba], ax
    shl ax, 5                       ; 512-byte sectors to 16-byte paragraphs
    add [dap_segment], ax
    jmp .next_chunk
.disk_error:
    mov al, 0x7E
    out DEBUG_EXIT, al
    hlt
.loaded:
    jmp 0:resident

dap:            db 16, 0
dap_count:      dw 0
dap_offset:     dw 0
dap_segment:    dw RESIDENT_SEG
dap_lba:        dd 1, 0
sectors_left:   dw IMAGE_SECTORS - 1
boot_drive:     db 0

    times 506 - ($ - $$) db 0
pause_at_row:   dw 0
                db 0
stdout_is_file: db 0
    dw 0xAA55

; ---------------------------------------------------------------- resident part
resident:
    cli
    mov ax, [0x10 * 4]
    mov [old_int10], ax
    mov ax, [0x10 * 4 + 2]
    mov [old_int10 + 2], ax
    mov word [0x10 * 4], int10
    mov word [0x10 * 4 + 2], 0
    mov word [0x20 * 4], int20
    mov word [0x20 * 4 + 2], 0
    mov word [0x21 * 4], int21
    mov word [0x21 * 4 + 2], 0
    sti

    ; program segment prefix: INT 20h at 0, top of memory at 2, an empty command tail at 80h
    mov ax, PSP_SEG
    mov es, ax
    xor di, di
    xor ax, ax
    mov cx, 128
    rep stosw
    mov word [es:0x00], 0x20CD
    mov word [es:0x02], 0xA000
    mov byte [es:0x80], 0
    mov byte [es:0x81], 0x0D

    ; the program, at offset 100h
    mov ax, (program - $$ + 0x7C00) >> 4
    mov ds, ax
    xor si, si
    mov di, 0x100
    mov cx, PROGRAM_SIZE
    rep movsb

    ; registers as DOS leaves them for a .COM: all segments the PSP, a zero word on the stack
    cli
    mov ax, PSP_SEG
    mov ss, ax
    xor sp, sp
    sti
    mov ds, ax
    mov es, ax
    xor ax, ax
    push ax
    xor bx, bx
    xor cx, cx
    xor dx, dx
    xor si, si
    xor di, di
    xor bp, bp
    jmp PSP_SEG:0x100

; ---------------------------------------------------------------- interrupt 10h
; Mode 03h is held back until the test has captured the graphics screen.
int10:
    test ah, ah
    jnz .chain
    push ax
    and al, 0x7F
    cmp al, 0x03
    pop ax
    jne .chain
    sti
    push si
    mov si, text_hold
    call print
    pop si
    push ax
    xor ah, ah
    int 0x16
    pop ax
.chain:
    jmp far [cs:old_int10]

; ---------------------------------------------------------------- interrupt 20h and 21h
int20:
    xor al, al
    jmp exit

int21:
    sti
    cmp ah, 0x0B
    je key_waiting
    cmp ah, 0x07
    je read_key
    cmp ah, 0x40
    je write_handle
    cmp ah, 0x44
    je ioctl
    cmp ah, 0x4C
    je exit
unknown:
    mov si, text_unknown
    call print
    mov al, 127
    jmp exit

; 0Bh: AL = FFh when a character waits, 00h otherwise
key_waiting:
    inc word [cs:key_tests]
    push si
    push bx
    mov si, text_row
    mov ax, [cs:key_tests]
    call print_marker
    cmp ax, [cs:pause_at_row]
    jne .look
    mov si, text_pause
    call print_marker
.pause:
    hlt                             ; until the keyboard's interrupt, or the timer's
    mov ah, 0x01
    int 0x16
    jz .pause
    jmp .none
.look:
    mov bx, 0xFFFF                  ; the waiting key, if it comes from the keyboard
    cmp byte [cs:second_code_held], 0
    jne .waiting
    mov ah, 0x01
    int 0x16
    jz .none
    mov bx, ax
.waiting:
    cmp byte [cs:key_reported], 0
    jne .reported
    mov byte [cs:key_reported], 1
    mov si, text_key
    mov ax, [cs:key_tests]
    call print_marker
.reported:
    cmp bl, 0x03
    je break
    pop bx
    pop si
    mov ax, 0x0BFF
    iret
.none:
    pop bx
    pop si
    mov ax, 0x0B00
    iret

; Ctrl-C found by function 0Bh: DOS's default break handling takes the key and ends the
; program at once, with status 0. The screen is held as it stands, until a key comes.
break:
    xor ah, ah
    int 0x16
    mov si, text_break
    call print
    xor ah, ah
    int 0x16
    xor al, al
    jmp exit

; 07h: AL = the next character, no echo; an extended key gives 0, then its scan code
read_key:
    cmp byte [cs:second_code_held], 0
    je .from_keyboard
    mov byte [cs:second_code_held], 0
    mov al, [cs:second_code]
    jmp .done
.from_keyboard:
    mov ah, 0x01
    int 0x16
    jnz .take
    push si
    mov si, text_wait
    call print
    pop si
.take:
    xor ah, ah
    int 0x16
    cmp al, 0xE0                    ; the grey keys of an enhanced keyboard
    jne .plain
    test ah, ah
    jz .plain
    xor al, al
.plain:
    test al, al
    jnz .done
    mov [cs:second_code], ah
    mov byte [cs:second_code_held], 1
.done:
    push si
    mov si, text_read
    xor ah, ah
    call print_marker
    pop si
    mov ah, 0x07
    iret

; 40h: BX handle, CX count, DS:DX data; AX = count written, carry clear
write_handle:
    push bx
    push cx
    push si
    mov si, dx
    jcxz .done
.next:
    lodsb
    out DEBUG_CONSOLE, al
    cmp byte [cs:stdout_is_file], 0
    jne .skip_screen
    push bx
    mov ah, 0x0E
    mov bx, 0x000F
    int 0x10
    pop bx
.skip_screen:
    loop .next
.done:
    pop si
    pop cx
    pop bx
    mov ax, cx
    clc
    retf 2

; 44h, AL = 00h: DX = the device information word of handle BX
ioctl:
    cmp al, 0x00
    jne unknown
    mov dx, 0x80D3                  ; console: character device, standard input and output
    cmp byte [cs:stdout_is_file], 0
    je .answer
    cmp bx, 1
    jne .answer
    mov dx, 0x0002                  ; a file on drive C:, written to
.answer:
    mov ax, dx
    clc
    retf 2

; 4Ch: AL = exit status
exit:
    mov si, text_exit
    push ax
    xor ah, ah
    call print_marker
    pop ax
    out DEBUG_EXIT, al
.stop:
    cli
    hlt
    jmp .stop

; ---------------------------------------------------------------- debug console
; print: the zero-ended text at CS:SI
print:
    push ax
    push si
.next:
    mov al, [cs:si]
    test al, al
    jz .done
    out DEBUG_CONSOLE, al
    inc si
    jmp .next
.done:
    pop si
    pop ax
    ret

; print_marker: "[" text at CS:SI, " ", AX in decimal, "]" and a line end
print_marker:
    push ax
    push bx
    push cx
    push dx
    call print
    mov al, ' '
    out DEBUG_CONSOLE, al
    pop dx
    pop cx
    pop bx
    pop ax
    push ax
    push bx
    push cx
    push dx
    mov bx, 10
    xor cx, cx
.divide:
    xor dx, dx
    div bx
    push dx
    inc cx
    test ax, ax
    jnz .divide
.digit:
    pop ax
    add al, '0'
    out DEBUG_CONSOLE, al
    loop .digit
    mov al, ']'
    out DEBUG_CONSOLE, al
    mov al, 10
    out DEBUG_CONSOLE, al
    pop dx
    pop cx
    pop bx
    pop ax
    ret

text_row:       db "[ROW", 0
text_key:       db "[KEY", 0
text_exit:      db "[EXIT", 0
text_read:      db "[READ", 0
text_pause:     db "[PAUSE", 0
text_wait:      db "[WAIT]", 10, 0
text_hold:      db "[HOLD]", 10, 0
text_break:     db "[BREAK]", 10, 0
text_unknown:   db "[UNKNOWN]", 10, 0

old_int10:          dd 0
key_tests:          dw 0
key_reported:       db 0
second_code:        db 0
second_code_held:   db 0

; ---------------------------------------------------------------- the program
    align 16, db 0
program:
    incbin PROGRAM
program_end:
PROGRAM_SIZE equ program_end - program
    align 512, db 0
IMAGE_SECTORS equ ($ - $$) / 512
