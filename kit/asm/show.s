; The smallest program around the line kernel: shows the picture of picture.s and keeps showing
; it. A program of your own starts from here.
;
;   ca65 picture.s && ca65 show.s && ld65 -C picture.cfg -o picture.xex show.o picture.o

        .include "hardware.inc"
        .export Start

        .segment "CODE"
Start:
        jsr     StartPicture
; Your program's work goes here. It runs while the picture is not drawn: the kernel holds the
; processor from the blank line above the picture to its last line.
@show:
        jsr     WaitForFrame
        lda     #0                      ; no attract mode while the picture is up
        sta     ATRACT
        jmp     @show

        .include "show_picture.inc"
