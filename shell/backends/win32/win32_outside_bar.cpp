// Draws the bar the core asks for over somebody else's page. Assistive technology reads the bar
// by its name, the origin as a text of its own and a named button; a click on the button loads
// the site and hands the keyboard focus back to the page.
#include "win32_outside_bar.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "win32_text.hpp"
#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

// Amber on dark, as on every platform: set apart from the page.
constexpr COLORREF BAR_BACKGROUND = RGB(0x4a, 0x3b, 0x0c);
constexpr COLORREF BAR_TEXT = RGB(0xf4, 0xea, 0xd0);
// Logical pixels.
constexpr double BAR_HEIGHT = 32.0;
// Space between the bar's edges, the origin and the button.
constexpr double BAR_PADDING = 8.0;
constexpr double BUTTON_HEIGHT = 24.0;
constexpr double FONT_HEIGHT = 14.0;
// Control ids, read back in handle from WM_DRAWITEM and WM_COMMAND.
constexpr int ORIGIN_ID = 1;
constexpr int BUTTON_ID = 2;
constexpr std::wstring_view ELLIPSIS = L"\u2026";

std::wstring window_text(HWND window) {
  // One extra place for the null that GetWindowTextW writes. The string is then cut to the count
  // it returns, so an empty title gives an empty string.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Measured in the font selected into the context, so callers select the bar's font first.
LONG text_width(HDC context, std::wstring_view text) {
  SIZE size{};
  ::GetTextExtentPoint32W(context, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The text's end, which holds the registrable domain, stays: leading characters give way to an
// ellipsis until the rest fits.
std::wstring elide_from_left(HDC context, std::wstring text, LONG width) {
  if (text_width(context, text) <= width) {
    return text;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    ++start;
    if (start < text.size() && IS_LOW_SURROGATE(text[start])) {
      ++start;
    }
    std::wstring shown(ELLIPSIS);
    shown.append(text, start);
    if (text_width(context, shown) <= width) {
      return shown;
    }
  }
  // Not even the ellipsis and the last character fit, so only the ellipsis is drawn.
  return std::wstring(ELLIPSIS);
}

}  // namespace

OutsideBarView::OutsideBarView(HWND parent, GoTo go_to)
    : parent_(parent), go_to_(std::move(go_to)), background_(::CreateSolidBrush(BAR_BACKGROUND)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &OutsideBarView::window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = WINDOW_CLASS;
  ::RegisterClassExW(&window_class);  // fails harmlessly once registered
  // this goes as the creation parameter, and window_procedure stores it at WM_NCCREATE. There is
  // no WS_VISIBLE, so the bar stays hidden until show.
  bar_ = ::CreateWindowExW(0, WINDOW_CLASS, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent_,
                           nullptr, window_class.hInstance, this);
  if (bar_ == nullptr) {
    return;
  }
  // Owner-drawn, so the bar paints the origin itself in draw_origin, elided to fit.
  origin_ =
      ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, bar_,
                        reinterpret_cast<HMENU>(ORIGIN_ID), window_class.hInstance, nullptr);
  button_ =
      ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, bar_,
                        reinterpret_cast<HMENU>(BUTTON_ID), window_class.hInstance, nullptr);
}

OutsideBarView::~OutsideBarView() {
  // bar_ is already null once WM_NCDESTROY has run with the parent. Clearing the user data first
  // keeps messages sent during DestroyWindow away from this object.
  if (bar_ != nullptr && ::IsWindow(bar_) != FALSE) {
    ::SetWindowLongPtrW(bar_, GWLP_USERDATA, 0);
    ::DestroyWindow(bar_);
  }
}

void OutsideBarView::show(const OutsideBar& bar) {
  if (bar_ == nullptr) {
    return;
  }
  // The bar's own text is its accessible name.
  ::SetWindowTextW(bar_, widen(bar.accessible_name).c_str());
  ::SetWindowTextW(origin_, widen(bar.origin).c_str());
  ::SetWindowTextW(button_, widen(bar.return_label).c_str());
  // The button's target is kept as text. While it is empty, a click does nothing.
  return_to_ = std::string(bar.return_to.href());
  // show and hide set shown_. While it is false, place and hide do nothing.
  shown_ = true;
  ::ShowWindow(bar_, SW_SHOWNOACTIVATE);
  ::InvalidateRect(bar_, nullptr, TRUE);
}

void OutsideBarView::hide() {
  if (bar_ == nullptr || !shown_) {
    return;
  }
  shown_ = false;
  // Read before hiding, while it still tells whether the bar or one of its controls held the
  // keyboard focus.
  const HWND focus = ::GetFocus();
  const bool had_focus = focus != nullptr && (focus == bar_ || ::IsChild(bar_, focus) != FALSE);
  ::ShowWindow(bar_, SW_HIDE);
  if (had_focus) {
    ::SetFocus(parent_);  // the window hands it on to the page
  }
}

LONG OutsideBarView::place(const RECT& client) {
  if (bar_ == nullptr || !shown_) {
    return 0;
  }
  // Each length is converted from logical pixels at the scale of the monitor nearest the parent
  // window.
  const double scale = monitor_scale(::MonitorFromWindow(parent_, MONITOR_DEFAULTTONEAREST));
  update_font(scale);
  const LONG height = physical_length(BAR_HEIGHT, scale);
  const LONG padding = physical_length(BAR_PADDING, scale);
  const LONG button_height = physical_length(BUTTON_HEIGHT, scale);
  const LONG width = client.right - client.left;
  HDC context = ::GetDC(button_);
  const auto old_font = ::SelectObject(context, font_.get());
  // The label's width plus four paddings, measured with the current font so it matches what the
  // button draws.
  const LONG button_width = text_width(context, window_text(button_)) + 4 * padding;
  ::SelectObject(context, old_font);
  ::ReleaseDC(button_, context);
  ::MoveWindow(bar_, client.left, client.top, width, height, TRUE);
  // The button always keeps its place; the origin takes what is left.
  const LONG button_left = std::max(padding, width - padding - button_width);
  ::MoveWindow(button_, button_left, (height - button_height) / 2, button_width, button_height,
               TRUE);
  ::MoveWindow(origin_, padding, 0, std::max(LONG{0}, button_left - 2 * padding), height, TRUE);
  return height;
}

void OutsideBarView::update_font(double scale) {
  // A font is made only when there is none or the scale changed. font_scale_ starts at 0, so the
  // first call always makes one.
  if (font_ && scale == font_scale_) {
    return;
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW font{};
  // The system's message font supplies the face; if the metrics cannot be read, the zeroed
  // LOGFONTW leaves the choice to the system. The negative height sets the character height rather
  // than the cell height.
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != FALSE) {
    font = metrics.lfMessageFont;
  }
  font.lfHeight = -physical_length(FONT_HEIGHT, scale);
  font.lfWidth = 0;
  // Replacing font_ releases the previous font, and then both controls are told to use the new
  // one.
  font_.reset(::CreateFontIndirectW(&font));
  font_scale_ = scale;
  ::SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  ::SendMessageW(origin_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

void OutsideBarView::draw_origin(const DRAWITEMSTRUCT& item) const {
  ::FillRect(item.hDC, &item.rcItem, background_.get());
  const auto old_font = ::SelectObject(item.hDC, font_.get());
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, BAR_TEXT);
  RECT area = item.rcItem;
  // Elided to the control's own width at paint time, so a resize needs only a repaint, not new
  // text.
  const std::wstring shown =
      elide_from_left(item.hDC, window_text(origin_), area.right - area.left);
  ::DrawTextW(item.hDC, shown.c_str(), static_cast<int>(shown.size()), &area,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  ::SelectObject(item.hDC, old_font);
}

LRESULT CALLBACK OutsideBarView::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
  // WM_NCCREATE carries the creation parameter that holds the view. Until it arrives, the user
  // data is zero and messages go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<OutsideBarView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return self != nullptr ? self->handle(window, message, wparam, lparam)
                         : ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT OutsideBarView::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT area{};
      ::GetClientRect(window, &area);
      ::FillRect(reinterpret_cast<HDC>(wparam), &area, background_.get());
      // Returning 1 tells the system the background is already erased.
      return 1;
    }
    case WM_DRAWITEM:
      if (wparam == ORIGIN_ID) {
        draw_origin(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      break;
    case WM_COMMAND:
      // Only a click on the button loads anything, and only with a target and a callback. Every
      // other command falls through to default handling.
      if (LOWORD(wparam) == BUTTON_ID && HIWORD(wparam) == BN_CLICKED && !return_to_.empty() &&
          go_to_) {
        go_to_(return_to_);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // Gone with the window it belongs to.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // Cleared so the destructor and later calls treat the bar as gone.
      bar_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

Status Win32NativeWindow::show_outside_bar(const std::optional<OutsideBar>& bar) {
  if (window_ == nullptr) {
    return Error{ErrorKind::unavailable, "the window is gone"};
  }
  // Hiding a bar that was never made creates none.
  if (!bar && !outside_bar_) {
    return success();  // never made, nothing to hide
  }
  if (!outside_bar_) {
    // Made on first use. Its callback loads the address in this window and then gives the page the
    // keyboard focus.
    outside_bar_ = std::make_unique<OutsideBarView>(window_, [this](const std::string& address) {
      (void)navigate(address);
      focus_page();
    });
  }
  if (bar) {
    outside_bar_->show(*bar);
  } else {
    outside_bar_->hide();
  }
  // Runs after show and after hide, so the layout follows the bar's new state.
  resize_controller();
  return success();
}

}  // namespace veskaro::shell::win32
