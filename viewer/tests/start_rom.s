; The emulator test's start-up ROM, in place of the operating system. It clears the machine,
; finds how much RAM there is and sets RAMTOP and MEMTOP as the operating system does, and shows a
; screen of its own where the operating system keeps its text screen (the display list at
; RAMTOP * 256 - $3E0): 24 lines of ANTIC mode 8 with a display-list interrupt halfway that
; changes the border, and player 0 as a wide bar over the middle. After some frames it starts
; the cartridge, or, without one, runs a .xex that the test's MAME script loads into memory as
; DOS would. Interrupts pass through the usual vectors; its vertical blank counts frames and
; copies the shadow registers to the hardware, as the operating system's does, and skips the
; copy while CRITIC is set; a key fills CH, BREAK clears BRKKEY and HELP sets HELPFG, as under
; the XL operating system.
; CIOV takes a record for the screen editor and keeps its text at PrintedText for the test.
; Going back to DOS (through DOSVEC) counts DosReturns and stops there.

        .include "hardware.inc"

BackgroundBefore = $34                  ; the border before the viewer starts, and after it ends
BorderBelow      = $76                  ; the border below the interrupt's line
ShownFrames      = 20                   ; frames of this screen before the program starts

PMBASE  = $D407
HPOSP0  = $D000
SIZEP0  = $D008
SAVMSC  = $0058                         ; the screen's first byte
PCOLR0S = PCOLR0                        ; player 0's colour shadow
COLOR0  = $02C4                         ; playfield colour shadows
COLOR4  = $02C8                         ; the border's

PlayerMemory = $3800                    ; PMBASE, double-line players: player 0 at +$200
Player0      = PlayerMemory + $200

; The test's MAME script and this ROM meet here (page 7, cleared at start):
LoaderCommand = $0700                   ; set by the script: 1 call INITAD, 2 call RUNAD; 0 when done
DosReturns    = $0701
; CIOV's record of what was printed: its length, then the text.
PrintedLength = $0500
PrintedText   = $0501

ScreenPointer = $80                     ; page zero, for building the screen
TextPointer   = $82                     ; and for CIOV's buffer
EOL           = $9B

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

        lda     #<ScreenInterrupt
        sta     VDSLST
        lda     #>ScreenInterrupt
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
        lda     #<ReturnedToDos
        sta     DOSVEC
        lda     #>ReturnedToDos
        sta     DOSVEC+1
        lda     #$FF
        sta     CH
        lda     #$80                    ; no BREAK yet
        sta     BRKKEY

        jsr     FindRamTop
        jsr     MakeScreen
        lda     #$C0                    ; the IRQs of BREAK and of a key, as the operating
        sta     IRQEN                   ; system has them
        lda     #$C0                    ; the screen's interrupt and the vertical blank
        sta     NMIEN
        cli
@show:
        lda     RTCLOK+2
        cmp     #ShownFrames
        bcc     @show

        lda     $BFFC                   ; a cartridge marks itself with a 0 here
        bne     RunXex
        jsr     CallCartridgeInit
        jmp     ($BFFA)
CallCartridgeInit:
        jmp     ($BFFE)

; Without a cartridge, the script loads a .xex's segments into memory; after the one that sets
; INITAD it asks for the init routine, at the end for the program. Both are called as DOS calls
; them; the program's return goes back to DOS.
RunXex:
        lda     LoaderCommand
        beq     RunXex
        cmp     #1
        bne     @run
        jsr     CallInit
        lda     #0
        sta     LoaderCommand
        beq     RunXex
@run:
        lda     #0
        sta     LoaderCommand
        jsr     CallRun
        jmp     (DOSVEC)
CallInit:
        jmp     (INITAD)
CallRun:
        jmp     (RUNAD)

ReturnedToDos:
        inc     DosReturns
Halt:
        jmp     Halt

; RAMTOP: the pages of RAM up to the first 4 KiB block that does not keep what is written to it,
; $C000 at most (the OS ROM's).
FindRamTop:
        lda     #0
        sta     ScreenPointer
        lda     #$10
@block:
        sta     ScreenPointer+1
        ldy     #0
        lda     #$AA
        sta     (ScreenPointer),y
        cmp     (ScreenPointer),y
        bne     @found
        lda     #$55
        sta     (ScreenPointer),y
        cmp     (ScreenPointer),y
        bne     @found
        lda     ScreenPointer+1
        clc
        adc     #$10
        cmp     #$C0
        bcc     @block
        sta     ScreenPointer+1
@found:
        lda     ScreenPointer+1
        sta     RAMTOP
        rts

; The display list at RAMTOP * 256 - $3E0, MEMTOP just below it, the screen after it; player 0
; from PlayerMemory. Everything it shows goes through the shadows.
MakeScreen:
        lda     RAMTOP
        sec
        sbc     #4
        sta     ScreenPointer+1
        lda     #$20
        sta     ScreenPointer           ; RAMTOP - $400 + $20 = RAMTOP - $3E0
        sta     SDLSTL
        lda     ScreenPointer+1
        sta     SDLSTL+1
        lda     #$1F
        sta     MEMTOP
        lda     ScreenPointer+1
        sta     MEMTOP+1
        ldy     #DisplayListEnd - DisplayListTemplate - 1
@list:
        lda     DisplayListTemplate,y
        sta     (ScreenPointer),y
        dey
        bpl     @list
        ldy     #4                      ; the screen: after the 32 bytes of the list
        lda     #$40
        sta     SAVMSC
        sta     (ScreenPointer),y
        iny
        lda     ScreenPointer+1
        sta     SAVMSC+1
        sta     (ScreenPointer),y
        ldy     #DisplayListEnd - DisplayListTemplate - 2
        lda     ScreenPointer
        sta     (ScreenPointer),y       ; the jump back
        iny
        lda     ScreenPointer+1
        sta     (ScreenPointer),y
        lda     #$40
        sta     ScreenPointer
        ldy     #0                      ; 240 bytes of stripes of the four colours
@screen:
        tya
        and     #$0F
        tax
        lda     ScreenPattern,x
        sta     (ScreenPointer),y
        iny
        cpy     #240
        bne     @screen

        lda     #$FF                    ; player 0 all the way down: whatever it showed last
        ldy     #0                      ; is a bar as well
@player:
        sta     Player0,y
        iny
        bpl     @player
        lda     #>PlayerMemory
        sta     PMBASE
        lda     #$78
        sta     HPOSP0
        lda     #3                      ; four times as wide
        sta     SIZEP0
        lda     #$02                    ; players take their graphics from DMA
        sta     GRACTL
        lda     #$C8
        sta     PCOLR0S
        lda     #$46
        sta     COLOR0
        lda     #$88
        sta     COLOR0+1
        lda     #$DA
        sta     COLOR0+2
        lda     #BackgroundBefore
        sta     COLOR4
        lda     #$01                    ; players over the playfield
        sta     GPRIOR
        lda     #$2A                    ; display list, players, normal playfield
        sta     SDMCTL
        rts

DisplayListTemplate:
        .byte   $70, $70, $70, $48, 0, 0
        .res    11, $08
        .byte   $88                     ; the interrupt on line 12
        .res    11, $08
        .byte   $41, 0, 0
DisplayListEnd:
ScreenPattern:
        .byte   $1B, $E4, $55, $AA, $FF, $00, $39, $C6, $1B, $E4, $93, $6C, $FF, $AA, $55, $00

ScreenInterrupt:
        pha
        lda     #BorderBelow
        sta     WSYNC
        sta     COLBK
        pla
        rti

; CIOV: a record put on I/O control block 0 is kept at PrintedText, up to its end of line.
PutRecord:
        lda     ICBAL
        sta     TextPointer
        lda     ICBAL+1
        sta     TextPointer+1
        ldx     PrintedLength
        ldy     #0
@char:
        lda     (TextPointer),y
        sta     PrintedText,x
        inx
        beq     @done                   ; the record is full
        cmp     #EOL
        beq     @done
        iny
        cpy     ICBLL
        bne     @char
@done:
        stx     PrintedLength
        ldy     #1                      ; done, no error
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
        lda     CRITIC                  ; the operating system's second stage, skipped while
        bne     ExitVerticalBlank       ; CRITIC is set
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
        rti

Irq:
        jmp     (VIMIRQ)
HelpKey = $11                           ; its key code, without SHIFT and CONTROL

IrqDefault:
        pha
        lda     IRQST                   ; a bit is 0 for the IRQ that came
        bmi     @notBreak
        lda     #0
        sta     BRKKEY
        beq     @acknowledge
@notBreak:
        and     #$40
        bne     @acknowledge
        lda     KBCODE
        and     #$3F
        cmp     #HelpKey
        bne     @key
        lda     KBCODE
        sta     HELPFG
        bne     @acknowledge
@key:
        lda     KBCODE
        sta     CH
@acknowledge:
        lda     #0                      ; acknowledge whatever came; BREAK and keys only from here
        sta     IRQEN
        lda     #$C0
        sta     IRQEN
        pla
        rti

        .segment "CIO"
        jmp     PutRecord

        .segment "VECTORS"
        .word   Nmi, Reset, Irq
