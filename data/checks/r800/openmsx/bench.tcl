# Runs the cases of kestrine_cases (set by the script that sources this one) on the R800, one
# after the other, and writes one line of results per case to kestrine_results; then quits.
#
# A case is a list: the registers as 28 bytes in hex (the order of openMSX's "CPU regs"), the
# address of its code, the code in hex (two NOPs, the instruction, a NOP), memory to set as
# address/hex pairs, the addresses whose bytes to report after the instruction, and whether the
# instruction is to start on an odd clock (1) or an even one (0).
#
# openMSX runs the emulation between commands, so each step goes on from an "after break"
# callback: `debug step` returns before the emulated time has moved.

set kestrine_index 0
set kestrine_out [open $kestrine_results w]
# The R800 clock: twice the MSX's 3.579545 MHz.
set kestrine_hz 7159090.0

proc kestrine_regs {} {
    binary scan [debug read_block {CPU regs} 0 28] H* hex
    return $hex
}

proc kestrine_clock {} {
    return [expr {round([machine_info time] * $::kestrine_hz)}]
}

proc kestrine_next {} {
    if {$::kestrine_index >= [llength $::kestrine_cases]} {
        close $::kestrine_out
        exit
    }
    lassign [lindex $::kestrine_cases $::kestrine_index] regs start code memory ::kestrine_watch \
        ::kestrine_parity
    set ::kestrine_start $start
    foreach {address bytes} $memory {
        debug write_block memory $address [binary format H* $bytes]
    }
    debug write_block memory $start [binary format H* $code]
    debug write_block {CPU regs} 0 [binary format H* $regs]
    reg PC $start
    after break kestrine_after_first
    debug step
}

# The first NOP leaves the instruction's page as the last one fetched from; it runs once more
# (1 clock, in the same page) when the second would end on the wrong clock for the instruction.
proc kestrine_after_first {} {
    if {([kestrine_clock] + 1) % 2 != $::kestrine_parity} {
        reg PC $::kestrine_start
        after break kestrine_after_first
    } else {
        set ::kestrine_tpre [kestrine_clock]
        after break kestrine_after_lead
    }
    debug step
}

# The second NOP's own clock tells whether a refresh came after it, which would force a page
# break on the instruction's first fetch.
proc kestrine_after_lead {} {
    set ::kestrine_t0 [kestrine_clock]
    set ::kestrine_lead [expr {$::kestrine_t0 - $::kestrine_tpre}]
    set ::kestrine_r0 [reg R]
    after break kestrine_after_instruction
    debug step
}

# A NOP wherever the instruction went, so that its own clocks end with the next fetch.
proc kestrine_after_instruction {} {
    set ::kestrine_t1 [kestrine_clock]
    set ::kestrine_after [kestrine_regs]
    set ::kestrine_bytes {}
    foreach address $::kestrine_watch {
        lappend ::kestrine_bytes [format %02X [debug read memory $address]]
    }
    debug write memory [reg PC] 0
    after break kestrine_after_trail
    debug step
}

proc kestrine_after_trail {} {
    set t2 [kestrine_clock]
    set r2 [reg R]
    puts $::kestrine_out [list $::kestrine_index $::kestrine_lead [expr {$t2 - $::kestrine_t0}] \
        [expr {$::kestrine_t1 - $::kestrine_t0}] [expr {($r2 - $::kestrine_r0) & 0x7F}] \
        $::kestrine_after $::kestrine_bytes]
    incr ::kestrine_index
    kestrine_next
}

# The bench runs headless or not at all: under -control openMSX keeps the renderer none (it
# would switch to a saved one otherwise), and the settings file gives the null sound driver.
if {$renderer ne "none" || $sound_driver ne "null"} {
    puts stderr "the bench needs renderer none and sound_driver null, not $renderer and $sound_driver"
    exit
}

# Under -control the machine starts powered off. The boot ROM switches to the R800 and idles;
# start once it has.
set power on
after time 0.001 {
    debug break
    after break kestrine_next
}
