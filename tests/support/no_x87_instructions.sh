#!/usr/bin/env bash
# Fails, listing them, if the program's machine code holds any x87 instruction (all x87
# mnemonics begin with f: fld, fstp, fmul, fadd, fdiv, fild, fistp, fisttp, fxch, ...).
# Usage: no_x87_instructions.sh OBJDUMP PROGRAM
set -euo pipefail
objdump=$1 program=$2
mnemonics=$("$objdump" -d --no-show-raw-insn "$program" |
  awk -F'\t' '/^ +[0-9a-f]+:\t/ { split($2, word, " "); print word[1] }')
[[ -n $mnemonics ]] || { echo "no machine code found in $program" >&2; exit 1; }
x87=$(grep '^f' <<<"$mnemonics" | sort | uniq -c || true)
if [[ -n $x87 ]]; then
  echo "x87 instructions in $program:" >&2
  echo "$x87" >&2
  exit 1
fi
echo "no x87 instruction among $(wc -l <<<"$mnemonics") instructions"
