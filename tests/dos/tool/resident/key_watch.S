// LTTEST WATCHKEY's resident handler at interrupt 16h. At the first call that waits
// for a key (function 00h or 10h) it notes what a person waiting then sees: the
// interrupt 10h vector, the CRTC's characters shown and start address, and an FNV-1a
// hash of the 720 x 348 one-bit screen, 90 x 348 bytes of plane 0 from that start
// address (the VGA's read map and read mode put back after). Every call, that one
// too, then goes on to the handler before it.
        .code16
        .text
        .globl  lttest_key_watch, lttest_key_watch_previous, lttest_key_seen

lttest_key_watch:
        cmpb    $0x00, %ah
        je      1f
        cmpb    $0x10, %ah
        jne     3f
1:      cmpb    $0, %cs:lttest_key_seen
        jne     3f
        movb    $1, %cs:lttest_key_seen
        pushal
        pushw   %ds
        xorw    %ax, %ax
        movw    %ax, %ds
        movl    0x40, %eax              // the vector of interrupt 10h, 0000:0040
        movl    %eax, %cs:lttest_key_seen + 4
        movw    $0x3D4, %dx             // CRTC: characters shown less one, start address
        movb    $0x01, %al
        outb    %al, %dx
        incw    %dx
        inb     %dx, %al
        movb    %al, %cs:lttest_key_seen + 1
        decw    %dx
        movb    $0x0C, %al
        outb    %al, %dx
        incw    %dx
        inb     %dx, %al
        movb    %al, %bh
        decw    %dx
        movb    $0x0D, %al
        outb    %al, %dx
        incw    %dx
        inb     %dx, %al
        movb    %al, %bl
        movw    %bx, %cs:lttest_key_seen + 2
        movw    $0x3CE, %dx             // graphics controller: read plane 0 in read mode 0
        movb    $0x04, %al
        outb    %al, %dx
        incw    %dx
        inb     %dx, %al
        movb    %al, %cs:read_map
        xorb    %al, %al
        outb    %al, %dx
        decw    %dx
        movb    $0x05, %al
        outb    %al, %dx
        incw    %dx
        inb     %dx, %al
        movb    %al, %cs:read_mode
        andb    $0xF7, %al
        outb    %al, %dx
        movw    $0xA000, %ax
        movw    %ax, %ds
        movw    %bx, %si
        movw    $90 * 348, %cx
        movl    $2166136261, %eax       // FNV-1a, 32 bits
2:      movzbl  (%si), %edi
        xorl    %edi, %eax
        imull   $16777619, %eax, %eax
        incw    %si
        loop    2b
        movl    %eax, %cs:lttest_key_seen + 8
        movw    $0x3CE, %dx
        movb    $0x05, %al
        movb    %cs:read_mode, %ah
        outw    %ax, %dx
        movb    $0x04, %al
        movb    %cs:read_map, %ah
        outw    %ax, %dx
        popw    %ds
        popal
3:      ljmpw   *%cs:lttest_key_watch_previous

        .data
        .balign 4
lttest_key_watch_previous:              // offset, segment
        .word   0, 0
lttest_key_seen:                        // seen, characters shown less one, start
        .byte   0, 0                    // address, the 10h vector (offset, segment),
        .word   0                       // the screen's hash
        .long   0
        .long   0
read_map:
        .byte   0
read_mode:
        .byte   0

        .section .note.GNU-stack, "", @progbits
