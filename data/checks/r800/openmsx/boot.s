; The boot ROM of the data tests' R800 bench (hardwareconfig.xml), assembled by binutils
; (z80-unknown-coff-as -march=r800) when the tests run. The Z80 starts it after reset; it puts
; RAM into every page and hands over to the R800, which then idles until the tests break in.
	.org 0
	di
	; The 8255 selects no slot until it is set to mode 82h (A and C outputs, B input).
	ld a,0x82
	out (0xab),a
	; Page 3 to slot 3, then its sub-slot register at FFFFh: sub-slot 0 in every page.
	ld a,0xc0
	out (0xa8),a
	xor a
	ld (0xffff),a
	; The mapper starts with every page on one segment: give each page its own.
	ld a,3
	out (0xfc),a
	ld a,2
	out (0xfd),a
	ld a,1
	out (0xfe),a
	xor a
	out (0xff),a
	; The rest runs from RAM, since the ROM leaves page 0.
	ld hl,stub
	ld de,0xc000
	ld bc,stub_end-stub
	ldir
	jp 0xc000
stub:
	ld a,0xff
	out (0xa8),a
	; The R800 has registers of its own and starts at 0000h: put its start there.
	ld hl,r800_start-stub+0xc000
	ld de,0
	ld bc,r800_end-r800_start
	ldir
	; S1990 register 6 = 0: the R800, in DRAM mode. The Z80 stops here.
	ld a,6
	out (0xe4),a
	xor a
	out (0xe5),a
	.db 0x18, 0xfe
r800_start:
	; openMSX takes the S1990's ROM/DRAM mode (and the slot's waits) into account only at the
	; next slot change: select the slots once more.
	ld a,0xff
	out (0xa8),a
	.db 0x18, 0xfe
r800_end:
stub_end:
