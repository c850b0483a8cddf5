; The emulator test's start-up ROM, in place of the operating system: it clears the machine,
; starts the cartridge as the operating system would, and passes interrupts on through the
; usual vectors. Its vertical blank counts frames and copies the shadow registers to the
; hardware, as the operating system's does, so the viewer meets what it meets on a real machine.
; A key fills CH, as the operating system's keyboard IRQ does.

        .include "hardware.inc"

BackgroundBefore = $34                  ; the border before the viewer starts, and after it ends

PORTB_SELFTEST = $5000                  ; (unused: the self-test ROM stays switched off)

        .segment "ROM"
Reset:
        sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     NMIEN
        sta     DMACTL
        sta     IRQEN
        tax
@clearChips:
        sta     $D000,x                 ; GTIA
        sta     $D200,x                 ; POKEY
        inx
        cpx     #$20
        bne     @clearChips
        lda     #3                      ; POKEY out of its reset state
        sta     SKCTL
        lda     #0                      ; clear pages 0..7: page zero, stack, OS variables
        ldy     #0
@clearPage:
        sta     $0000,y
        sta     $0100,y
        sta     $0200,y
        sta     $0300,y
        sta     $0400,y
        sta     $0500,y
        sta     $0600,y
        sta     $0700,y
        iny
        bne     @clearPage

        lda     #<ReturnFromInterrupt
        sta     VDSLST
        lda     #>ReturnFromInterrupt
        sta     VDSLST+1
        lda     #<VerticalBlank
        sta     VVBLKI
        lda     #>VerticalBlank
        sta     VVBLKI+1
        lda     #<ExitVerticalBlank
        sta     VVBLKD
        lda     #>ExitVerticalBlank
        sta     VVBLKD+1
        lda     #<IrqDefault
        sta     VIMIRQ
        lda     #>IrqDefault
        sta     VIMIRQ+1
        lda     #<Halt
        sta     DOSVEC
        lda     #>Halt
        sta     DOSVEC+1
        lda     #$FF
        sta     CH
        lda     #BackgroundBefore       ; a screen to come back to: DMA off, a coloured border
        sta     PCOLR0+8
        sta     COLBK
        lda     #$40                    ; a key's IRQ, to fill CH as the operating system does
        sta     IRQEN
        sta     NMIEN
        cli

        lda     $BFFC                   ; a cartridge marks itself with a 0 here
        bne     LoadXex
        jsr     CallCartridgeInit
        jmp     ($BFFA)
CallCartridgeInit:
        jmp     ($BFFE)
Halt:
        jmp     Halt

; Without that mark, the test's cartridge holds a .xex instead: at $8000 its length (a word),
; then its bytes, which are loaded as DOS loads them: segments of first and last address and
; the bytes, each header perhaps after a $FFFF marker; then the program at RUNAD is called.
; (INITAD is not called: the viewer has no init segment.)
XexPointer = $80
XexEnd     = $82
Segment    = $84                        ; the next address to load
SegmentEnd = $86

LoadXex:
        lda     #0
        sta     RUNAD
        sta     RUNAD+1
        lda     #<$8002
        sta     XexPointer
        lda     #>$8002
        sta     XexPointer+1
        clc
        lda     $8000
        adc     #<$8002
        sta     XexEnd
        lda     $8001
        adc     #>$8002
        sta     XexEnd+1
@segment:
        lda     XexPointer              ; the end of the file?
        cmp     XexEnd
        lda     XexPointer+1
        sbc     XexEnd+1
        bcs     @loaded
        jsr     ReadXexByte
        sta     Segment
        jsr     ReadXexByte
        sta     Segment+1
        and     Segment
        cmp     #$FF
        beq     @segment                ; a $FFFF marker
        jsr     ReadXexByte
        sta     SegmentEnd
        jsr     ReadXexByte
        sta     SegmentEnd+1
@byte:
        jsr     ReadXexByte
        ldy     #0
        sta     (Segment),y
        lda     Segment
        cmp     SegmentEnd
        bne     @nextByte
        lda     Segment+1
        cmp     SegmentEnd+1
        beq     @segment
@nextByte:
        inc     Segment
        bne     @byte
        inc     Segment+1
        jmp     @byte
@loaded:
        jsr     CallRunAddress
        jmp     Halt
CallRunAddress:
        jmp     (RUNAD)

ReadXexByte:
        ldy     #0
        lda     (XexPointer),y
        inc     XexPointer
        bne     @done
        inc     XexPointer+1
@done:
        rts

Nmi:
        bit     NMIST
        bpl     @verticalBlank
        jmp     (VDSLST)
@verticalBlank:
        pha
        txa
        pha
        tya
        pha
        sta     NMIRES
        jmp     (VVBLKI)

VerticalBlank:
        inc     RTCLOK+2
        bne     @shadows
        inc     RTCLOK+1
        bne     @shadows
        inc     RTCLOK
@shadows:
        lda     SDLSTL
        sta     DLISTL
        lda     SDLSTL+1
        sta     DLISTL+1
        lda     SDMCTL
        sta     DMACTL
        lda     GPRIOR
        sta     PRIOR
        ldx     #8
@colours:
        lda     PCOLR0,x
        sta     COLPM0,x
        dex
        bpl     @colours
        jmp     (VVBLKD)

ExitVerticalBlank:
        pla
        tay
        pla
        tax
        pla
ReturnFromInterrupt:
        rti

Irq:
        jmp     (VIMIRQ)
IrqDefault:
        pha
        lda     IRQST
        and     #$40
        bne     @notKey
        lda     KBCODE
        sta     CH
@notKey:
        lda     #0                      ; acknowledge whatever came; keys only from here
        sta     IRQEN
        lda     #$40
        sta     IRQEN
        pla
        rti

        .segment "VECTORS"
        .word   Nmi, Reset, Irq
