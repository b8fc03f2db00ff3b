#include "event_loop.h"

#include "catalogue/refresh_catalogue.h"
#include "escape_key.h"

namespace kestrine {

namespace {

bool IsFilterField(ControlId control) {
    return control == MnemonicFilter || control == OpcodeFilter || control == Filter8080;
}

void ReactToControlEvent(EventLoopWindow& window, const WindowEvent& event) {
    if (event.control == ResetButton) {
        ResetFilters(window);  // whatever the kind: the button raises nothing but Pressed
    } else if (event.control == CatalogueList) {
        if (event.kind == ControlEventKind::LeftClick) {
            ShowSelectedDetail(window);
        }
    } else if (IsFilterField(event.control) && event.kind == ControlEventKind::TextChanged) {
        RefreshCatalogue(window);
    }
}

}  // namespace

void RunEventLoop(EventLoopWindow& window) {
    for (;;) {
        const WindowEvent event = window.WaitForEvent();
        // The event just taken is dropped when Escape ends the loop.
        if (window.PollEscapeKey() == EscapeKeyState::kFreshPress) {
            return;
        }
        if (event.type == WindowEventType::ControlEvent) {
            ReactToControlEvent(window, event);
        } else if (event.type == WindowEventType::CloseRequest) {
            return;
        }
    }
}

void ResetFilters(EventLoopWindow& window) {
    window.SetControlText(MnemonicFilter, "");
    window.SetControlText(OpcodeFilter, "");
    window.SetControlText(Filter8080, "");
    RefreshCatalogue(window);
}

void ShowSelectedDetail(EventLoopWindow& window) {
    std::string detail;
    if (const int row = window.SelectedCatalogueRow(); row != -1) {
        detail = ComposeDetailText(window.ReadCatalogueRow(row));
    }
    window.SetControlText(DetailField, detail);
}

}  // namespace kestrine
