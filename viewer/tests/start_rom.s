; The emulator test's start-up ROM, in place of the operating system: it clears the machine,
; starts the cartridge as the operating system would, and passes interrupts on through the
; usual vectors. Its vertical blank counts frames and copies the shadow registers to the
; hardware, as the operating system's does, so the viewer meets what it meets on a real machine.
; Keys are never read: CH stays $FF.

        .include "hardware.inc"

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
        lda     #$40
        sta     NMIEN
        cli

        lda     $BFFC                   ; a cartridge marks itself with a 0 here
        bne     Halt
        jsr     CallCartridgeInit
        jmp     ($BFFA)
CallCartridgeInit:
        jmp     ($BFFE)
Halt:
        jmp     Halt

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
        lda     #0                      ; nothing asks for an IRQ; should one come, stop it
        sta     IRQEN
        pla
        rti

        .segment "VECTORS"
        .word   Nmi, Reset, Irq
