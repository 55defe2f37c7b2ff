// LTTEST HOOK's resident handler: another program at interrupt 10h, installed after
// LTVIDEO, that passes every call on to the handler before it, as a TSR does.
        .code16
        .text
        .globl  lttest_hook, lttest_flags_handler, lttest_hook_previous
lttest_hook:
        ljmpw   *%cs:lttest_hook_previous

// LTTEST RETFLAGS's: a handler that answers function 0Fh as some BIOSes answer, with
// RETF 2, which hands the caller the flags as they are at the return rather than as
// its INT saved them, and leaves every register as it came; every other function goes
// on to the handler before it.
lttest_flags_handler:
        pushfw
        cmpb    $0x0F, %ah
        jne     1f
        popfw                           // the flags as they came
        sti
        lretw   $2
1:      popfw
        ljmpw   *%cs:lttest_hook_previous

        .data
        .balign 4
lttest_hook_previous:                  // offset, segment
        .word   0, 0

        .section .note.GNU-stack, "", @progbits
