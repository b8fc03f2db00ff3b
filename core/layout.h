#pragma once

#include "catalogue/control_id.h"
#include "catalogue/opcode_row.h"

// The main window as both front ends build it: title, size, where each control sits, the
// list's columns and the fixed texts. Pixels are client-area pixels and include each control's
// edge.
namespace kestrine::layout {

// KESTRINE_VERSION comes from the build, which holds the one version number.
inline constexpr char kWindowTitle[] = "Kestrine " KESTRINE_VERSION;

inline constexpr int kClientWidth = 640;
inline constexpr int kClientHeight = 480;

struct ControlPlace {
    ControlId control;
    int x;
    int y;
    int width;
    int height;
};

// Creation order, which is also the order of the keyboard focus. The filter row holds three
// fields of 100 pixels with a gap of 20 after the first two, the square reset button right
// after the third, then the legend up to the right edge.
inline constexpr ControlPlace kControlPlaces[kControlCount] = {
    {CatalogueList, 0, 0, 640, 400},   {MnemonicFilter, 0, 400, 100, 20},
    {OpcodeFilter, 120, 400, 100, 20}, {Filter8080, 240, 400, 100, 20},
    {DetailField, 0, 420, 640, 60},    {LegendLabel, 360, 400, 280, 20},
    {ResetButton, 340, 400, 20, 20}};

constexpr const ControlPlace& PlaceOf(ControlId control) {
    for (const ControlPlace& place : kControlPlaces) {
        if (place.control == control) {
            return place;
        }
    }
    return kControlPlaces[0];  // every ControlId has a place; never reached
}

struct ListColumn {
    const char* heading;
    int width;
    int position;  // where it is asked for; a position past the last column appends
};

// "8080" asks for position 8 and lands at the end, as column 6: the detail text reads the
// 8080 mnemonic from cell 6.
inline constexpr ListColumn kListColumns[kOpcodeRowFieldCount] = {
    {"Mnem", 100, 0},    {"cyc", 80, 1},         {"bytes", 80, 2}, {"flags", 80, 3},
    {"op-code", 100, 4}, {"description", 80, 5}, {"8080", 90, 8}};

struct ToolTip {
    ControlId control;
    const char* text;
};

// In the order they are set.
inline constexpr ToolTip kToolTips[] = {{MnemonicFilter, "Filter for seek mnemonics"},
                                        {OpcodeFilter, "Filter for op-code"},
                                        {Filter8080, "Filter for 8080"},
                                        {ResetButton, "Reset Filter"},
                                        {DetailField, "info"}};

// The tip of a control, or nullptr for one without.
constexpr const char* ToolTipOf(ControlId control) {
    for (const ToolTip& tip : kToolTips) {
        if (tip.control == control) {
            return tip.text;
        }
    }
    return nullptr;
}

// What a screen reader calls each control: what it is, where its tooltip says what it does. The
// legend is named by its own text.
inline constexpr const char* kAccessibleNames[kControlCount] = {
    "Instruction list",    // CatalogueList
    "Mnemonic filter",     // MnemonicFilter
    "Opcode filter",       // OpcodeFilter
    "Instruction detail",  // DetailField
    "8080 filter",         // Filter8080
    nullptr,               // LegendLabel
    "Reset filters",       // ResetButton
};

// A detail text longer than this is laid out the cheap way (each front end says how): laying
// out one long line of it as usual takes time that grows with the square of its length.
inline constexpr int kLongDetailText = 10000;

inline constexpr char kLegendText[] = " *Z80 only, /illegal Z80 +HD64180";
inline constexpr char kResetCaption[] = "x";

// The legend's text colour, RGB.
inline constexpr int kLegendRed = 255;
inline constexpr int kLegendGreen = 0;
inline constexpr int kLegendBlue = 255;

}  // namespace kestrine::layout
