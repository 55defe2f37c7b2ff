// LTTEST REENTER's timer handler (interrupt 1Ch, at every tick): while the foreground
// is inside a call of the graphics service (lttest_in_service set, which it does with
// interrupts off before its INT 10h), calls the service again, as an interrupt handler
// might: a move to (5, 300) in lit ink and a line to (700, 300). A service that
// refused re-entry gives both back at once with every register as it was, and draws
// nothing. Counts the attempts and notes any register that came back changed.
        .code16
        .text
        .globl  lttest_tick, lttest_tick_previous, lttest_in_service, lttest_attempts
        .globl  lttest_nested_changed

lttest_tick:
        cmpb    $0, %cs:lttest_in_service
        je      3f
        incw    %cs:lttest_attempts
        pushal
        movl    $0xA5A52301, %eax       // 23h: move, colour 1
        movl    $0xC3C30005, %ecx
        movl    $0x5A5A012C, %edx       // y = 300
        movl    $0x11223344, %ebx
        movl    $0x55667788, %esi
        movl    $0x99AABBCC, %edi
        int     $0x10
        cmpl    $0xA5A52301, %eax
        jne     1f
        cmpl    $0xC3C30005, %ecx
        jne     1f
        cmpl    $0x5A5A012C, %edx
        jne     1f
        cmpl    $0x11223344, %ebx
        jne     1f
        cmpl    $0x55667788, %esi
        jne     1f
        cmpl    $0x99AABBCC, %edi
        jne     1f
        movl    $0xA5A52400, %eax       // 24h: line to (700, 300)
        movl    $0xC3C302BC, %ecx
        int     $0x10
        cmpl    $0xA5A52400, %eax
        jne     1f
        cmpl    $0xC3C302BC, %ecx
        jne     1f
        cmpl    $0x5A5A012C, %edx
        je      2f
1:      movb    $1, %cs:lttest_nested_changed
2:      popal
3:      ljmpw   *%cs:lttest_tick_previous

        .data
        .balign 4
lttest_tick_previous:                  // offset, segment
        .word   0, 0
lttest_attempts:
        .word   0
lttest_in_service:
        .byte   0
lttest_nested_changed:
        .byte   0

        .section .note.GNU-stack, "", @progbits
