// LTTEST HOOK's resident handler: another program at interrupt 10h, installed after
// LTVIDEO, that passes every call on to the handler before it, as a TSR does.
        .code16
        .text
        .globl  lttest_hook, lttest_hook_previous
lttest_hook:
        ljmpw   *%cs:lttest_hook_previous

        .data
        .balign 4
lttest_hook_previous:                  // offset, segment
        .word   0, 0

        .section .note.GNU-stack, "", @progbits
