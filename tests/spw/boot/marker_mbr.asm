; A hard disk's master boot record for the boot tests: it says it ran, through the BIOS
; teletype (the serial console echoes it), then ends the emulator through its debug port.
        cpu     8086
        org     0x7C00
        xor     ax, ax
        mov     ds, ax
        mov     si, message
.next:  lodsb
        or      al, al
        jz      .done
        mov     ah, 0x0E
        xor     bx, bx
        int     0x10
        jmp     .next
.done:  ; The serial console sends a line once the screen has moved on; give it a moment.
        mov     ah, 0x86
        mov     cx, 0x0003
        xor     dx, dx
        int     0x15
        mov     al, 0x10
        out     0xF4, al
.halt:  hlt
        jmp     .halt
message db      13, 10, "HARD DISK MBR RAN", 13, 10, "-", 13, 10, 0
        times   510 - ($ - $$) db 0
        dw      0xAA55
