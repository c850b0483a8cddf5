; The viewer: shows one picture of the 9-colour GTIA mode until a key is pressed, then gives the
; display back as it was and returns.
;
; It runs under the machine's own operating system (from DOS as a .xex, or from the cartridge)
; and under the emulator test's start-up ROM, which passes interrupts through the same vectors.
; Everything it sets, it sets in the shadow registers, which the operating system's vertical blank
; copies to the hardware every frame, and in the hardware registers too.
;
; The host puts the display list, the change table, the picture header and the screen at the
; addresses of memory.inc; this program is the same for every picture.

        .include "hardware.inc"
        .include "memory.inc"

        .export ShowPicture, LineKernel, PrepareChangeTables
        .export CartridgeInit, CartridgeRun, BlockTable
        .export DisplayList, ChangeTable, PictureHeader   ; so the host reads them from here

        .segment "PROGRAM"

; Entry point: the .xex's run address; the cartridge calls it as a subroutine.
ShowPicture:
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
        ldx     #8
@saveColours:
        lda     PCOLR0,x
        sta     savedColours,x
        dex
        bpl     @saveColours

        jsr     PrepareChangeTables

        lda     #0                      ; no picture while the display list changes
        sta     SDMCTL
        sta     DMACTL
        lda     #$40                    ; vertical blank only, until our display list runs
        sta     NMIEN
        jsr     WaitForFrame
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
        lda     #$FF                    ; forget the key that started us
        sta     CH
        jsr     WaitForFrame            ; ANTIC starts the frame on our display list
        lda     PlayfieldDma
        sta     SDMCTL
        sta     DMACTL
        lda     #$C0                    ; vertical blank and the display-list interrupt
        sta     NMIEN

@showUntilKey:
        jsr     WaitForFrame
        lda     #0                      ; no attract mode while the picture is up
        sta     ATRACT
        lda     CH
        cmp     #$FF
        beq     @showUntilKey
        lda     #$FF                    ; the key was for us, not for whoever comes next
        sta     CH

        lda     #$40                    ; give the display back
        sta     NMIEN
        lda     #0
        sta     SDMCTL
        sta     DMACTL
        jsr     WaitForFrame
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
        lda     savedDma
        sta     SDMCTL
        sta     DMACTL
        rts

; Returns once the vertical blank has counted a frame.
WaitForFrame:
        lda     RTCLOK+2
@wait:
        cmp     RTCLOK+2
        beq     @wait
        rts

        .include "line_kernel.inc"

        .assert >LineKernel = >LastLineIndex, error, "the line loop's branch crosses a page"

        .segment "SAVED"
savedDma:         .res 1
savedDisplayList: .res 2
savedPrior:       .res 1
savedInterrupt:   .res 2
savedColours:     .res 9

; The cartridge's start: the OS calls CartridgeInit, then jumps to CartridgeRun, which copies the
; program and its tables to RAM (the line loop patches itself, so it cannot run from ROM) and
; shows the picture; its screen stays in the cartridge. When a key ends it, the machine goes on
; through DOSVEC.

CopySource      = $CB                   ; page-zero words free for user programs
CopyDestination = $CD
CopyPages       = $CF

        .segment "CARTRIDGE"
CartridgeInit:
        rts
CartridgeRun:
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

; Filled in by the host: blocks of (ROM source, RAM destination, whole pages), ended by a 0 count.
BlockTable:
