; A stand-in system file for the boot tests, loaded at 0070:0000. It checks what the boot
; sector hands over (CH = media byte, BX = first data sector) and that its last sector
; arrived, then reports and ends the emulator through its debug port.
        cpu     8086
        org     0
        mov     ax, cs
        mov     ds, ax
        mov     al, 'Y'
        cmp     ch, EXPECTED_MEDIA
        je      .media
        mov     al, 'M'
.media: cmp     bx, EXPECTED_DATA
        je      .data
        mov     al, 'D'
.data:  cmp     word [tail], 0x4B58
        je      .tail
        mov     al, 'T'
.tail:  mov     [result], al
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
message db      13, 10, "IO.SYS RAN: "
result  db      '?', 13, 10, "-", 13, 10, 0
        ; long enough to need several track pieces
        times   20000 - ($ - $$) db 0x90
tail    dw      0x4B58
