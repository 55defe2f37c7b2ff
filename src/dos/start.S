// The start of every .COM program here. DOS loads the image at offset 100h of one
// segment, the PSP below it, with CS = DS = ES = SS and SP at the top of the segment.
// The code GCC emits for -m16 uses 32-bit registers and addressing, so it needs a
// 386 or later, and ESP's upper half clear and ESP aligned: this start-up checks the
// first in 8086 code, sets up the others, clears the BSS and calls program_main, which never
// returns (it ends the program through DOS).
        .code16
        .section .entry, "ax"
        .globl  _start
_start:
        jmp     start                  // 3 bytes: whatever follows may stay resident

        .text
start:
        // An 8086 keeps FLAGS bits 12..15 set, a 286 in real mode keeps them clear;
        // only a 386 or later lets a program change them. The flags DOS gave are put
        // back after (bits 12..14 are IOPL and NT, not to be left set).
        pushf
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      not_386
        or      $0xF000, %cx
        push    %cx
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        jz      not_386
        popf

        cld
        movzwl  %sp, %esp
        andl    $~15, %esp             // GCC's code relies on an aligned stack
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        calll   program_main
        mov     $0x4C01, %ax           // not reached
        int     $0x21

not_386:
        mov     $needs_386, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

        .section .rodata
needs_386:
        .ascii  "This program needs a 386 or later.\r\n$"
        .section .note.GNU-stack, "", @progbits
