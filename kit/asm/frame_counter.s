; A program that does work of its own while the picture shows: a routine in the vertical blank
; counts the frames (FrameCount), and the main loop counts its own rounds (LoopCount), each round
; 9 cycles but for one in 256, so that LoopCount tells how much of every frame the program gets.
;
; Installed in share/gtia9/asm/, beside the kit's other sources; with an exported folder's
; picture.o (docs/coder-kit.md):
;
;   ca65 -I PREFIX/share/gtia9/asm -o frame_counter.o PREFIX/share/gtia9/asm/frame_counter.s
;   ld65 -C picture.cfg -o counter.xex frame_counter.o picture.o

        .include "hardware.inc"
        .export Start, FrameCount, LoopCount

        .segment "BSS"
FrameCount:     .res 2
LoopCount:      .res 3
chainedVerticalBlank: .res 2

        .segment "CODE"
Start:
        lda     #0
        sta     FrameCount
        sta     FrameCount+1
        sta     LoopCount
        sta     LoopCount+1
        sta     LoopCount+2
        ; The vector's two bytes are changed just after a vertical blank, so that none comes
        ; between them.
        lda     VVBLKI
        sta     chainedVerticalBlank
        lda     VVBLKI+1
        sta     chainedVerticalBlank+1
        jsr     WaitForFrame
        lda     #<CountFrame
        sta     VVBLKI
        lda     #>CountFrame
        sta     VVBLKI+1
        jsr     StartPicture
@loop:
        inc     LoopCount               ; 6 cycles
        bne     @loop                   ; 3
        inc     LoopCount+1
        bne     @loop
        inc     LoopCount+2
        jmp     @loop

; The vertical blank's first stage comes here, A, X and Y saved; the operating system's own
; routine follows.
CountFrame:
        inc     FrameCount
        bne     @counted
        inc     FrameCount+1
@counted:
        jmp     (chainedVerticalBlank)
        ; The 6502's JMP (...) takes the high byte from the same page as the low one.
        .assert <chainedVerticalBlank <> $FF, error, "chainedVerticalBlank must not end a page"

        .include "show_picture.inc"
