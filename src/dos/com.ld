/* The layout of a .COM program: one segment, the image from offset 100h on, after
   the program segment prefix DOS builds at 0. Written out as a flat image (objcopy).

   What a resident program keeps comes first, up to __resident_end: the entry's jump,
   then everything compiled from a folder named resident, runtime or graphics (the
   resident service, the run-time support it calls, the rasteriser), code, data and
   zero-filled storage alike. Everything else (start-up, installer, messages, the
   BSS) follows and may be freed once the program stays resident. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

program_segment_prefix = 0;

SECTIONS
{
    . = 0x100;
    .resident : {
        KEEP(*(.entry))
        */resident/*(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */runtime/*(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */graphics/*(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        . = ALIGN(16);
        __resident_end = .;
    }
    .text : {
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    .init_array : {
        *(.init_array .init_array.* .ctors .ctors.*)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would never run: none may exist")
ASSERT(__bss_end <= 0xF000, "the program leaves no room for its stack")
