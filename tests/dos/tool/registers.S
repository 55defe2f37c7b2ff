// LTTEST REGS: interrupt 10h function 0Fh with every general register loaded with a
// pattern of its own, and every register as the call gives it back, to tell whether a
// handler in the chain changed one.
        .code16
        .text
        .globl  lttest_call_0f, lttest_0f_given, lttest_0f_segments_before
        .globl  lttest_0f_esp_before, lttest_0f_esp_after

// void lttest_call_0f(), the C calling convention: every register of the caller kept.
lttest_call_0f:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ds, lttest_0f_segments_before
        movw    %es, lttest_0f_segments_before + 2
        movw    %fs, lttest_0f_segments_before + 4
        movw    %gs, lttest_0f_segments_before + 6
        pushl   $0x00000203             // IF and CF set, the rest clear
        popfl
        movl    $0x13570F00, %eax       // AH = 0Fh
        movl    $0x2468ACE1, %ebx
        movl    $0x369CF258, %ecx
        movl    $0x48D159E2, %edx
        movl    $0x5AF0C3D7, %esi
        movl    $0x6B1E2F3C, %edi
        movl    $0x7C4D5E6F, %ebp
        movl    %esp, %cs:lttest_0f_esp_before
        int     $0x10
        movl    %esp, %cs:lttest_0f_esp_after
        // What the call gave back, onto the stack in lttest_0f_given's order, then
        // copied there with DS and ES our own again.
        pushfl
        pushl   %ebp
        pushl   %edi
        pushl   %esi
        pushl   %edx
        pushl   %ecx
        pushl   %ebx
        pushl   %eax
        pushw   %gs
        pushw   %fs
        pushw   %es
        pushw   %ds
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        cld
        movw    %sp, %si
        movw    $lttest_0f_given, %di
        movw    $40, %cx
        rep movsb
        addw    $40, %sp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        retl

        .data
        .balign 4
lttest_0f_given:                        // DS ES FS GS, then EAX EBX ECX EDX ESI EDI EBP EFLAGS
        .skip   40
lttest_0f_segments_before:              // DS ES FS GS
        .skip   8
lttest_0f_esp_before:
        .long   0
lttest_0f_esp_after:
        .long   0

        .section .note.GNU-stack, "", @progbits
