# The shipped catalogues, one line each: the folder it lives in beside the plain catalogue (`.`
# for the plain catalogue itself), the make_catalogue machine that builds it, the label of its
# menu entry ("Kestrine" for the plain one), and its sources in data/. The data build, the data
# tests, the Debian package and its desktop actions, the Windows zip and installer, their tests
# and the check of the README's table all iterate this list: adding a catalogue is one line here
# and its sources.
#
#                  folder    machine   label                           sources
kestrine_catalogue(.         z80       "Kestrine"                      z80.tsv)
kestrine_catalogue(msx       msx       "MSX and ColecoVision timings"  z80.tsv)
kestrine_catalogue(next      next      "ZX Spectrum Next"              z80.tsv z80n.tsv)
kestrine_catalogue(cpc       cpc       "Amstrad CPC timings"           z80.tsv cpc.tsv)
kestrine_catalogue(ez80      ez80      "eZ80, ADL mode"                ez80.tsv)
kestrine_catalogue(ez80-z80  ez80-z80  "eZ80, Z80 mode"                ez80-z80.tsv)
kestrine_catalogue(z180      z180      "Z180 timings"                  z80.tsv z180.tsv)
kestrine_catalogue(spectrum  spectrum  "ZX Spectrum 48K and 128K"      z80.tsv zx_contention.tsv)
kestrine_catalogue(spectrum-plus3 spectrum-plus3 "ZX Spectrum +2A and +3" z80.tsv zx_contention.tsv)
kestrine_catalogue(z80-internals z80-internals "Z80 internals: flags 5 and 3, WZ, Q" z80.tsv z80_internals.tsv)
kestrine_catalogue(gameboy   gameboy   "Game Boy and Game Boy Color (SM83)" sm83.tsv sm83_spellings.tsv)
kestrine_catalogue(turbor    turbor    "MSX turbo R (R800)"            z80.tsv r800-multiplier.tsv r800.tsv)
