; The line loop's table walk under sim65: PrepareChangeTables and LineKernel run on a fixture's
; change table and picture header (fixture.bin, placed at ChangeTable and PictureHeader), with
; a hook in place of WSYNC that records the nine colour registers at every line's end. The log
; goes to standard output: one record of nine bytes when the blank line above the picture
; ends, one for each picture line but the last, and one when the interrupt is over, with the
; last line's colours in place.
; In sim65 the colour registers at $D012.. are plain memory.

        .include "hardware.inc"
        .include "memory.inc"

LINE_END_HOOK = RecordLine

CStack    = $00                         ; sim65's parameter stack pointer, for write()
LogCursor = $02
Log       = $6000
WriteCall = $FFF7                       ; sim65's write(fd, buffer, count)
ExitCall  = $FFF9                       ; exit(A)

        .segment "HEADER"
        .byte   "sim65", 2, 0, CStack
        .word   Start, Start

        .segment "CODE"
Start:
        ldx     #$FF
        txs
        lda     #<Log
        sta     LogCursor
        lda     #>Log
        sta     LogCursor+1
        jsr     PrepareChangeTables
        ldx     #8                      ; a frame begins with line 0's colours
@initial:
        lda     InitialColours,x
        sta     COLPM0,x
        dex
        bpl     @initial
        lda     #>AfterKernel           ; enter as the interrupt does
        pha
        lda     #<AfterKernel
        pha
        php
        jmp     LineKernel
AfterKernel:
        jsr     RecordLine

        lda     #<($C000 - 4)           ; write(1, Log, LogCursor - Log)
        sta     CStack
        lda     #>($C000 - 4)
        sta     CStack+1
        lda     #<Log
        sta     $C000 - 4
        lda     #>Log
        sta     $C000 - 3
        lda     #1
        sta     $C000 - 2
        lda     #0
        sta     $C000 - 1
        sec
        lda     LogCursor
        sbc     #<Log
        pha
        lda     LogCursor+1
        sbc     #>Log
        tax
        pla
        jsr     WriteCall
        lda     #0
        jmp     ExitCall

; Appends the nine registers to the log; keeps A, X and Y as WSYNC would.
RecordLine:
        pha
        txa
        pha
        tya
        pha
        ldy     #0
@copy:
        lda     COLPM0,y
        sta     (LogCursor),y
        iny
        cpy     #9
        bne     @copy
        clc
        lda     LogCursor
        adc     #9
        sta     LogCursor
        bcc     @done
        inc     LogCursor+1
@done:
        pla
        tay
        pla
        tax
        pla
        rts

        .include "line_kernel.inc"

        .segment "FIXTURE"
        .incbin "fixture.bin"
