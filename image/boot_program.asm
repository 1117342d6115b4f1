; The boot sector of every new image: BIOS parameter block for a 1.44 MB
; disk, a boot program that says the disk holds no system and starts the
; first hard disk instead, and its two messages.
;
; Assemble with: nasm -f bin -o boot_sector.bin image/boot_program.asm
; image/boot_sector_template.inc holds the same 512 bytes for the C++ side;
; image/boot_sector_update.sh writes it afresh, and a test compares the two.
;
; Labels are addresses in segment 07D0h, where the program runs after it
; has moved itself: sector offset X is 07D0:(0100h + X), so org 0100h makes
; every label after the move usable as it stands.

        bits 16
        cpu 8086
        org 0x100

; Pads with zeros up to sector offset %1; fails to assemble when the bytes
; before it already run past that offset.
%macro pad_to 1
        times (%1) - ($ - $$) db 0
%endmacro

; Fails to assemble unless the current sector offset is exactly %1.
%macro expect_at 1
        times -((%1) - ($ - $$)) * ((%1) - ($ - $$)) db 0
%endmacro

sector:
        jmp short boot_program                  ; EB 40
        nop                                     ; 90

        db "IMG 2.0D"                           ; OEM name
        dw 512                                  ; bytes per sector
        db 1                                    ; sectors per cluster
        dw 1                                    ; reserved sectors
        db 2                                    ; number of FATs
        dw 224                                  ; root directory entries
        dw 2880                                 ; total sectors
        db 0xF0                                 ; media descriptor
        dw 9                                    ; sectors per FAT
        dw 18                                   ; sectors per track
        dw 2                                    ; heads
        dd 0                                    ; hidden sectors
        dd 0                                    ; total sectors, 32-bit form
        db 0                                    ; drive number
        db 0                                    ; reserved
        db 0x29                                 ; extended boot signature
        dd 0                                    ; volume serial number (set per image)
        db "IMG 2_0D   "                        ; volume label
        db "FAT12   "                           ; file system type
        dd 0                                    ; reserved

        expect_at 0x042
boot_program:
        ; Loaded at 0000:7C00; the hard disk's boot record will be read to the
        ; same place, so the program first moves itself 512 bytes higher.
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        mov es, ax
        mov si, sp                              ; from 0000:7C00
        mov di, 0x7E00                          ; to 0000:7E00
        mov cx, 256
        cld
        rep movsw

        ; Continue in the copy, with its data addressed from 07D0h.
        mov ax, 0x07D0
        mov ds, ax
        mov es, ax
        push ax
        mov ax, moved
        push ax
        retf

        pad_to 0x069
moved:                                          ; 07D0:0169 = 0000:7E69
        sti
        mov si, no_system_message
        call print

        ; Read the first sector of the first hard disk to 0000:7C00, once.
        ; The far address pushed first is where its boot record starts.
        xor ax, ax
        mov es, ax
        push ax
        mov bx, 0x7C00
        push bx
        mov ax, 0x0201                          ; read, one sector
        mov cx, 0x0001                          ; cylinder 0, sector 1
        mov dx, 0x0080                          ; head 0, drive 80h
        int 0x13
        jc cannot_boot
        cmp word [es:0x7DFE], 0xAA55            ; the signature of what was read
        jne cannot_boot
        mov dl, 0x80                            ; the boot record expects its drive in DL
        retf

cannot_boot:
        mov si, cannot_boot_message
        call print

        ; Empty the keyboard buffer, then wait for one key: function 01h says
        ; whether a key waits, function 00h takes one (waiting if none is
        ; there). After a test that found nothing, the take is the wait.
.next_key:
        mov ah, 0x01
        int 0x16
        pushf
        xor ax, ax
        int 0x16
        popf
        jnz .next_key

        xor dx, dx
        int 0x19                                ; bootstrap loader: start again

; Writes the zero-terminated string at DS:SI through the video BIOS.
print:
        cld
.next:
        lodsb
        test al, al
        jz .done
        mov ah, 0x0E
        mov bx, 0x0007                          ; page 0, light grey
        int 0x10
        jmp short .next
.done:
        ret

        pad_to 0x0B9
no_system_message:
        db 13, 10
        db "Erstellt mit TRAX 2.0d, Werkzeug f", 0x81, "r Diskettenabz", 0x81, "ge.", 13, 10
        db "Leeres FAT12-Abbild ohne Betriebssystem.", 13, 10
        db "Anleitung: README.md im Quelltext von TRAX.", 13, 10
        expect_at 0x0B9 + 144
        db "*** Keine Systemdiskette.  Boote von Festplatte.", 13, 10
        expect_at 0x17B
        db 0

        expect_at 0x17C
cannot_boot_message:
        db "Kann nicht von Festplatte laden.", 13, 10
        db "Systemdiskette einlegen und eine Taste dr", 0x81, "cken.", 10, 13
        expect_at 0x1CF
        db 0

        pad_to 0x1FE
        db 0x55, 0xAA
        expect_at 0x200
