; A hard disk boot record for the boot test: it reports where it was entered,
; which drive it was given and the stack it found,
; "HDBOOT CS=xxxx IP=xxxx DL=xx SS=xxxx SP=xxxx END", through the video BIOS
; (which SeaBIOS echoes to the serial port), then halts.

        bits 16
        cpu 8086
        org 0x7C00

start:
        mov di, dx                              ; keep DL before anything changes it
        mov [cs:entry_sp], sp                   ; and SP before the call below
        call .here                              ; IP of .here, as CS:IP sees it
.here:
        pop bp
        sub bp, .here - start                   ; IP at entry
        mov cx, cs
        xor ax, ax
        mov ds, ax                              ; the data below is addressed from 0000

        mov si, text_cs
        call print
        mov ax, cx
        call hex16
        mov si, text_ip
        call print
        mov ax, bp
        call hex16
        mov si, text_dl
        call print
        mov ax, di
        call hex8
        mov si, text_ss
        call print
        mov ax, ss
        call hex16
        mov si, text_sp
        call print
        mov ax, [entry_sp]
        call hex16
        mov si, text_end
        call print
.halt:
        sti                                     ; halt with interrupts on, so the BIOS can still
        hlt                                     ; drain its serial output
        jmp short .halt

; AX as four hex digits.
hex16:
        push ax
        mov al, ah
        call hex8
        pop ax
; AL as two hex digits.
hex8:
        push ax
        mov cl, 4
        shr al, cl
        call hex4
        pop ax
hex4:
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 'A' - '9' - 1
.out:
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        ret

print:
        cld
.next:
        lodsb
        test al, al
        jz .done
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        jmp short .next
.done:
        ret

text_cs:  db "HDBOOT CS=", 0
text_ip:  db " IP=", 0
text_dl:  db " DL=", 0
text_ss:  db " SS=", 0
text_sp:  db " SP=", 0
text_end: db " END", 13, 10, 0
entry_sp: dw 0

        times 510 - ($ - $$) db 0
        db 0x55, 0xAA
