; The boot sector SPW writes onto every disk. The parameter block (offsets 13 to 26) is
; filled in for the disk type when the sector is written. The loader starts IBMBIO.COM or
; IO.SYS when it is the first entry of the root directory, else the first hard disk.
        cpu     8086
        bits    16
        org     0x7C00

        jmp     short boot              ; EB 27: on to offset 29h
        nop
        db      "<KX> 5.0"              ; 3: OEM name
bytesPerSector  dw 512                  ; 11
sectorsPerClus  db 0                    ; 13
reservedSecs    dw 1                    ; 14
fatCount        db 2                    ; 16
rootEntries     dw 0                    ; 17
totalSectors    dw 0                    ; 19
mediaByte       db 0                    ; 21
sectorsPerFat   dw 0                    ; 22
sectorsPerTrack dw 0                    ; 24
headCount       dw 2                    ; 26
hiddenSectors   dw 0                    ; 28
; 30: our diskette parameters; a 0 byte takes the BIOS's value.
diskParams      db 0xDF, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00

boot:                                   ; 41, entered at 0000:7C29
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        sti
        mov     ds, ax
        mov     es, ax
        cld
        mov     [bootDrive], dl
        ; Merge the BIOS's diskette parameter table into ours and let the vector point at
        ; ours; the old vector stays on the stack, at [bp].
        lds     si, [0x78]
        push    ds
        push    si
        mov     bp, sp
        mov     di, diskParams
        mov     cx, 11
.merge: lodsb
        cmp     byte [es:di], 0
        jne     .own
        mov     [es:di], al
.own:   inc     di
        loop    .merge
        xor     ax, ax
        mov     ds, ax
        mov     word [0x78], diskParams
        mov     [0x7A], ax

        ; First root directory sector = FATs * sectors per FAT + hidden + reserved; the
        ; data follow the root directory.
        mov     al, [fatCount]
        cbw
        mul     word [sectorsPerFat]
        add     ax, [hiddenSectors]
        add     ax, [reservedSecs]
        push    ax
        mov     ax, [rootEntries]     ; 16 entries to a sector, rounded up
        add     ax, 15
        mov     cl, 4
        shr     ax, cl
        pop     bx
        add     ax, bx
        mov     [dataStart], ax
        mov     ax, bx
        mov     bx, 0x0500
        mov     cl, 1
        call    readSectors

        mov     si, 0x0500
        mov     di, ibmBio
        mov     cx, 11
        repe    cmpsb
        je      loadSystem
        mov     si, 0x0500
        mov     di, ioSys
        mov     cx, 11
        repe    cmpsb
        jne     hardDisk

loadSystem:
        ; size div 512 + 1 sectors to 0070:0000 and on, one track side at a time. Bits 8
        ; to 23 of the size are all a floppy's file can have.
        mov     ax, [0x0500 + 29]
        shr     ax, 1
        inc     ax
        mov     [sectorsLeft], ax
        mov     ax, [dataStart]
        mov     [nextSector], ax
        mov     ax, 0x0070
        mov     es, ax
.piece: mov     ax, [nextSector]
        xor     dx, dx
        div     word [sectorsPerTrack]
        mov     ax, [sectorsPerTrack]
        sub     ax, dx
        cmp     ax, [sectorsLeft]
        jbe     .fits
        mov     ax, [sectorsLeft]
.fits:  push    ax
        mov     cl, al
        mov     ax, [nextSector]
        xor     bx, bx
        call    readSectors
        pop     ax
        add     [nextSector], ax
        mov     dx, ax
        mov     cl, 5
        shl     dx, cl
        mov     bx, es
        add     bx, dx
        mov     es, bx
        sub     [sectorsLeft], ax
        jnz     .piece
        mov     ch, [mediaByte]
        mov     bx, [dataStart]       ; DL still holds the boot drive
        jmp     0x0070:0x0000

hardDisk:
        cmp     byte [bootDrive], 0x80
        je      fail
        call    restoreVector
        mov     bx, 0x0500
        mov     ax, 0x0201
        mov     cx, 0x0001
        mov     dx, 0x0080
        int     0x13
        jc      fail
        cmp     word [0x0500 + 510], 0xAA55
        jne     fail
        mov     [0x06FD], dl
        mov     si, bootingHardDisk
        call    print
        ; The copy overwrites this very code, so it runs from a stub put below it.
        mov     si, copyStub
        mov     di, 0x0700
        mov     cx, 4
        rep     movsw
        mov     si, 0x0500
        mov     di, 0x7C00
        mov     cx, 256
        jmp     0x0000:0x0700
copyStub:
        rep     movsw
        jmp     0x0000:0x7C00

fail:
        mov     si, bootError
        call    print
        call    restoreVector
        xor     ah, ah
        int     0x16
        int     0x19

; AX = logical sector, CL = count on one track side, ES:BX = buffer. Five tries, with a
; disk reset after each failure; then the error.
readSectors:
        push    cx
        xor     dx, dx
        div     word [sectorsPerTrack]
        mov     cl, dl
        inc     cl
        xor     dx, dx
        div     word [headCount]
        mov     ch, al
        mov     dh, dl
        mov     dl, [bootDrive]
        mov     di, 5
.try:   pop     ax
        push    ax
        mov     ah, 0x02
        int     0x13
        jnc     .done
        xor     ah, ah
        int     0x13
        dec     di
        jnz     .try
        jmp     fail
.done:  pop     cx
        ret

restoreVector:
        mov     si, bp
        mov     di, 0x78
        push    ds
        pop     es
        movsw
        movsw
        ret

; Teletype output up to and including the line feed.
print:  lodsb
        push    ax
        mov     ah, 0x0E
        xor     bx, bx
        int     0x10
        pop     ax
        cmp     al, 10
        jne     print
        ret

        times   421 - ($ - $$) db 0     ; the loader may not reach the texts
bootingHardDisk db "Booten von Festplatte ...", 13, 10
bootError       db "Fehler beim Booten - Taste dr", 0x81, "cken", 7, 13, 10
ioSys           db "IO      SYS"
ibmBio          db "IBMBIO  COM"
                dw 0
bootDrive       db 0
                dw 0xAA55

; Working storage just above the sector.
        absolute 0x7E00
dataStart       resw 1
nextSector      resw 1
sectorsLeft     resw 1
