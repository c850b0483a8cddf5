; The viewer: shows one picture of the 9-colour GTIA mode until a key, BREAK, HELP, START, SELECT
; or OPTION is pressed, then gives the display back as it was and returns.
;
; It runs under the machine's own operating system (from DOS as a .xex, or from the cartridge)
; and under the emulator test's start-up ROM, which passes interrupts through the same vectors.
; Everything it sets, it sets in the shadow registers, which the operating system's vertical blank
; copies to the hardware every frame, and in the hardware registers too. The operating system
; skips that copy in a vertical blank that finds CRITIC set or that cuts into an IRQ, so the
; viewer's own immediate vertical-blank routine (VVBLKI, which runs in every vertical blank) puts
; back the display-list pointer and line 0's colours itself.
;
; The host puts the display list, the change table, the picture header and the screen at the
; addresses of memory.inc; this program is the same for every picture.

        .include "hardware.inc"
        .include "memory.inc"

        .export ShowPicture, LineKernel, PrepareChangeTables, NextLine, StoreSlot0, LineLoopEnd
        .export CartridgeInit, CartridgeRun, BlockTable
        .export MemoryCheck, MemoryCheckTop, MemoryNeeded
        .export DisplayList, ChangeTable, PictureHeader   ; so the host reads them from here

        .segment "PROGRAM"

; Entry point: the .xex's run address; the cartridge calls it as a subroutine.
ShowPicture:
        cld                             ; PrepareChangeTables adds; a caller may have left D set
        lda     SDMCTL                  ; keep what the display was, to give it back
        sta     savedDma
        lda     SDLSTL
        sta     savedDisplayList
        lda     SDLSTL+1
        sta     savedDisplayList+1
        lda     GPRIOR
        sta     savedPrior
        lda     VDSLST
        sta     savedInterrupt
        lda     VDSLST+1
        sta     savedInterrupt+1
        lda     VVBLKI
        sta     savedVerticalBlank
        lda     VVBLKI+1
        sta     savedVerticalBlank+1
        ldx     #8
@saveColours:
        lda     PCOLR0,x
        sta     savedColours,x
        dex
        bpl     @saveColours
        jsr     FindInterruptsEnabled
        lda     #0
        sta     consoleReleased

        jsr     PrepareChangeTables

        lda     #0                      ; no picture while the display list changes, and no
        sta     SDMCTL                  ; players or missiles: their DMA off with the rest
        sta     DMACTL
        jsr     PlayerGraphicsFromDma   ; where they had DMA, their graphics no longer taken
        beq     @clearGraphics          ; from the bus (GRACTL, which cannot be read, is left
        lda     #0                      ; alone otherwise, its trigger latch with it)
        sta     GRACTL
@clearGraphics:
        lda     #0                      ; and what they last took cleared, or it would show on
        ldx     #4                      ; every line
@clearPlayers:
        sta     GRAFP0,x
        dex
        bpl     @clearPlayers
        lda     #$40                    ; vertical blank only, until our display list runs
        sta     NMIEN
        jsr     WaitForFrame            ; a frame before the next vertical blank: time to
        lda     #<PictureVerticalBlank  ; change its vector
        sta     VVBLKI
        lda     #>PictureVerticalBlank
        sta     VVBLKI+1
        lda     #<LineKernel
        sta     VDSLST
        lda     #>LineKernel
        sta     VDSLST+1
        lda     #<DisplayList
        sta     SDLSTL
        sta     DLISTL
        lda     #>DisplayList
        sta     SDLSTL+1
        sta     DLISTL+1
        lda     #$80                    ; the 9-colour mode
        sta     GPRIOR
        sta     PRIOR
        ldx     #8
@setColours:
        lda     InitialColours,x
        sta     PCOLR0,x
        sta     COLPM0,x
        dex
        bpl     @setColours
        jsr     ForgetKeys              ; forget the key that started us
        jsr     WaitForFrame            ; ANTIC starts the frame on our display list
        lda     PlayfieldDma
        sta     SDMCTL
        sta     DMACTL
        lda     #$C0                    ; vertical blank and the display-list interrupt
        sta     NMIEN

; A key ends the viewer, and so do BREAK, HELP (on an XL or XE), START, SELECT and OPTION; but a
; console key counts only once all three have been seen up, so that one still held from starting
; the machine does not.
@show:
        jsr     WaitForFrame
        lda     #0                      ; no attract mode while the picture is up
        sta     ATRACT
        lda     BRKKEY                  ; 0 once BREAK was pressed
        beq     @keyPressed
        lda     HELPFG                  ; not 0 once HELP was pressed
        bne     @keyPressed
        lda     CH
        cmp     #$FF
        bne     @keyPressed
        lda     CONSOL
        and     #7
        cmp     #7
        beq     @consoleUp
        lda     consoleReleased
        beq     @show
        bne     @giveBack
@consoleUp:
        sta     consoleReleased         ; (7)
        jmp     @show
@keyPressed:
        jsr     ForgetKeys              ; the key was for us, not for whoever comes next

@giveBack:
        lda     #$40                    ; the picture's interrupt off before its list goes
        sta     NMIEN
        lda     #0
        sta     SDMCTL
        sta     DMACTL
        jsr     WaitForFrame
        lda     savedVerticalBlank      ; a frame before the next vertical blank
        sta     VVBLKI
        lda     savedVerticalBlank+1
        sta     VVBLKI+1
        lda     savedInterrupt
        sta     VDSLST
        lda     savedInterrupt+1
        sta     VDSLST+1
        lda     savedDisplayList
        sta     SDLSTL
        sta     DLISTL
        lda     savedDisplayList+1
        sta     SDLSTL+1
        sta     DLISTL+1
        lda     savedPrior
        sta     GPRIOR
        sta     PRIOR
        ldx     #8
@restoreColours:
        lda     savedColours,x
        sta     PCOLR0,x
        sta     COLPM0,x
        dex
        bpl     @restoreColours
        jsr     WaitForFrame
        jsr     PlayerGraphicsFromDma   ; GRACTL has no shadow: players and missiles take their
        beq     @dmaBack                ; graphics from DMA again where the display had DMA for
        sta     GRACTL                  ; them; where it had none, GRACTL was never written
@dmaBack:
        lda     savedDma
        sta     SDMCTL
        sta     DMACTL
        lda     savedInterruptsEnabled
        sta     NMIEN
@waitForConsole:                        ; let a console key go before whoever comes next
        lda     CONSOL
        and     #7
        cmp     #7
        bne     @waitForConsole
        rts

; GRACTL's bits for the player and missile DMA that the saved SDMCTL has ($08 players, $04
; missiles): $02 players, $01 missiles; Z set where it has none.
PlayerGraphicsFromDma:
        lda     savedDma
        and     #$0C
        lsr     a
        lsr     a
        rts

; No key, BREAK or HELP pending.
ForgetKeys:
        lda     #$FF
        sta     CH
        lda     #$80
        sta     BRKKEY
        lda     #0
        sta     HELPFG
        rts

; The immediate vertical blank while the picture shows: ANTIC starts the next frame where this
; frame's display list left off (on the picture's last line or its jump back), so the pointer is
; put back here, and line 0's colours, which the line loop changed. Then the vertical blank goes
; on as before. The operating system's NMI handler has pushed A, X and Y.
PictureVerticalBlank:
        lda     #<DisplayList
        sta     DLISTL
        lda     #>DisplayList
        sta     DLISTL+1
        ldx     #8
@colours:
        lda     InitialColours,x
        sta     COLPM0,x
        dex
        bpl     @colours
        jmp     (savedVerticalBlank)

; Returns once the vertical blank has counted a frame.
WaitForFrame:
        lda     RTCLOK+2
@wait:
        cmp     RTCLOK+2
        beq     @wait
        rts

; NMIEN cannot be read, so what it held is told by what comes in a frame: the vertical blank
; counts RTCLOK, and a display-list interrupt passes through a hook put in VDSLST. The vector
; changes only while VCOUNT is in the vertical blank, where no display-list interrupt comes.
; Counts frames on VCOUNT, since the vertical blank may be off. Leaves savedInterruptsEnabled.
VerticalBlankLine = 124                 ; scan line 248, halved

FindInterruptsEnabled:
        lda     #0
        sta     interruptSeen
        jsr     WaitForVerticalBlank
        lda     #<CountInterrupt
        sta     VDSLST
        lda     #>CountInterrupt
        sta     VDSLST+1
        lda     RTCLOK+2
        sta     clockBefore
        jsr     WaitForDisplay          ; a whole frame's display, and the vertical blank after
        jsr     WaitForVerticalBlank
        jsr     WaitForDisplay
        jsr     WaitForVerticalBlank
        lda     savedInterrupt
        sta     VDSLST
        lda     savedInterrupt+1
        sta     VDSLST+1
        lda     interruptSeen           ; $80 once an interrupt came: NMIEN's bit for it
        and     #$80
        ldx     RTCLOK+2
        cpx     clockBefore
        beq     @noVerticalBlank
        ora     #$40
@noVerticalBlank:
        sta     savedInterruptsEnabled
        rts

WaitForVerticalBlank:
        lda     VCOUNT
        cmp     #VerticalBlankLine
        bcc     WaitForVerticalBlank
        rts

WaitForDisplay:
        lda     VCOUNT
        cmp     #VerticalBlankLine
        bcs     WaitForDisplay
        rts

; Marks that a display-list interrupt came and passes it on. Keeps A, X and Y; the flags come
; back with the RTI.
CountInterrupt:
        sec
        ror     interruptSeen
        jmp     (savedInterrupt)

        .include "line_kernel.inc"

        ; A branch to another page costs a cycle more: the line loop's timing counts on none.
        .assert >NextLine = >LineLoopEnd, error, "the line loop's branch crosses a page"

        .segment "SAVED"
savedDma:               .res 1
savedDisplayList:       .res 2
savedPrior:             .res 1
savedInterrupt:         .res 2
savedVerticalBlank:     .res 2
savedColours:           .res 9
savedInterruptsEnabled: .res 1
interruptSeen:          .res 1
clockBefore:            .res 1
consoleReleased:        .res 1

; Prints `message` (ATASCII, ended by EOL) on the screen editor, waits for a key and goes back
; to DOS (or, from a cartridge, to whatever DOSVEC names). Used where the machine has too little
; memory for the picture, before anything is written where the memory would be missing.
EOL = $9B

.macro RefuseAndReturn message, length
        ldx     #0                      ; I/O control block 0: the screen editor, always open
        lda     #$09                    ; put a record
        sta     ICCOM
        lda     #<(message)
        sta     ICBAL
        lda     #>(message)
        sta     ICBAL+1
        lda     #<(length)
        sta     ICBLL
        lda     #>(length)
        sta     ICBLL+1
        jsr     CIOV
        lda     #$FF
        sta     CH
:       lda     CH
        cmp     #$FF
        beq     :-
        lda     #$FF
        sta     CH
        jmp     (DOSVEC)
.endmacro

; The .xex's first segment, which DOS runs through INITAD before it loads any other: under a
; DOS whose free memory starts above the program (MEMLO), or on a machine whose free memory (up
; to MEMTOP) ends below the last byte of the picture, it says so and goes back to DOS, so that
; nothing of the picture overwrites DOS or the operating system's screen or goes where there is
; no memory. Page 6 is free on every machine and under every DOS.
; The host fills in MemoryCheckTop, the last address that the .xex loads, and MemoryNeeded,
; the memory to name in the message.
        .segment "MEMORYCHECK"
MemoryCheck:
        cld
        lda     #<ProgramStart          ; carry clear: MEMLO > the first address
        cmp     MEMLO
        lda     #>ProgramStart
        sbc     MEMLO+1
        bcs     @dosBelow
        RefuseAndReturn DosInTheWay, DosInTheWayEnd - DosInTheWay
@dosBelow:
        lda     MEMTOP                  ; carry set: MEMTOP >= the last address
        cmp     MemoryCheckTop
        lda     MEMTOP+1
        sbc     MemoryCheckTop+1
        bcc     @tooLittle
        rts
@tooLittle:
        RefuseAndReturn TooLittleMemory, TooLittleMemoryEnd - TooLittleMemory
MemoryCheckTop:
        .word   $FFFF
TooLittleMemory:
        .byte   "This picture needs "
MemoryNeeded:
        .byte   "48K of memory. Press a key.", EOL
TooLittleMemoryEnd:
DosInTheWay:
        .byte   "This picture loads at $4000, which this DOS uses. Press a key.", EOL
DosInTheWayEnd:

        .assert ProgramStart = $4000, error, "the message names the program's first address"

; The cartridge's start: the OS calls CartridgeInit, then jumps to CartridgeRun, which copies the
; program and its tables to RAM (the line loop patches itself, so it cannot run from ROM) and
; shows the picture; its screen stays in the cartridge. When a key ends it, the machine goes on
; through DOSVEC.

CopySource      = $CB                   ; page-zero words free for user programs
CopyDestination = $CD
CopyPages       = $CF

; The program and its tables go to $4000..$4EFF: a machine of 16 KiB is told that 32 are needed.
LastCopiedPage = $4E

        .segment "CARTRIDGE"
CartridgeInit:
        rts
CartridgeRun:
        cld
        lda     RAMTOP
        cmp     #LastCopiedPage + 1
        bcs     @enoughMemory
        RefuseAndReturn CartridgeTooLittleMemory, CartridgeTooLittleMemoryEnd - CartridgeTooLittleMemory
@enoughMemory:
        ldx     #0
@nextBlock:
        lda     BlockTable+4,x
        beq     @copied
        sta     CopyPages
        lda     BlockTable+0,x
        sta     CopySource
        lda     BlockTable+1,x
        sta     CopySource+1
        lda     BlockTable+2,x
        sta     CopyDestination
        lda     BlockTable+3,x
        sta     CopyDestination+1
        ldy     #0
@copy:
        lda     (CopySource),y
        sta     (CopyDestination),y
        iny
        bne     @copy
        inc     CopySource+1
        inc     CopyDestination+1
        dec     CopyPages
        bne     @copy
        txa
        clc
        adc     #5
        tax
        bne     @nextBlock
@copied:
        jsr     ShowPicture
        jmp     (DOSVEC)
CartridgeTooLittleMemory:
        .byte   "This picture needs 32K of memory. Press a key.", EOL
CartridgeTooLittleMemoryEnd:

; Filled in by the host: blocks of (ROM source, RAM destination, whole pages), ended by a 0 count.
BlockTable:
