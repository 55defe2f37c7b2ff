// LTVIDEO's handler at interrupt 10h. Functions 23h and 24h are ours; every other
// function goes, with every register and flag as the caller left it, to the handler
// that was installed before us. Ours run on a stack of our own (the caller's may be small,
// and the C++ code addresses its stack through DS, so SS must equal DS with ESP's
// upper half clear and ESP aligned), with DS = ES = our segment, FS = the VGA's segment, and every
// 32-bit register and segment register the caller had put back on the way out. A
// 23h or 24h call made while one is being served (from an interrupt handler, say)
// returns at once, having done nothing: the service is never entered twice.
        .code16
        .text
        .globl  ltvideo_handler, ltvideo_previous, ltvideo_signature

ltvideo_handler:
        pushfw                         // the flags as the caller's INT left them
        cmp     $0x23, %ah
        je      1f
        cmp     $0x24, %ah
        je      1f
        popfw                          // a handler that returns its own (RETF 2) returns the caller's
        ljmpw   *%cs:ltvideo_previous
1:      popfw
        cmpb    $0, %cs:busy           // interrupts are off (INT cleared IF)
        jne     2f
        movb    $1, %cs:busy
        movl    %esp, %cs:caller_stack
        movw    %ss, %cs:caller_stack + 4
        pushw   %cs
        popw    %ss                    // no interrupt comes before the next instruction
        movl    $stack_top, %esp
        sti                            // the clock keeps ticking while a line is drawn
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        pushw   $0xA000
        popw    %fs
        cld
        subl    $14, %esp              // 32 + 6 + 14 + 12: aligned at the call, as GCC's code expects
        movzwl  %dx, %edx
        pushl   %edx
        movzwl  %cx, %ecx
        pushl   %ecx
        movzwl  %ax, %eax
        pushl   %eax
        calll   ltvideo_serve          // (AX, CX, DX), the C calling convention
        addl    $26, %esp
        popw    %fs
        popw    %es
        popw    %ds
        popal
        cli
        lssl    %cs:caller_stack, %esp
        movb    $0, %cs:busy
2:      iret

        .section .rodata
// What LTVIDEO looks for to find a copy of itself in memory.
ltvideo_signature:
        .ascii  "LTVIDEO 1"

        .data
        .balign 4
ltvideo_previous:                      // the handler before us: offset, segment
        .word   0, 0
caller_stack:                          // the caller's ESP, then SS
        .long   0
        .word   0
busy:
        .byte   0

        .bss
        .balign 16
stack:
        .skip   2048
stack_top:

        .section .note.GNU-stack, "", @progbits
