// The slim bar the window shows above somebody else's page: whose page it is and a button back.
// A child window across the top of the client area; the web view takes the rest.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "veskaro/shell/outside_bar.hpp"
#include "win32_handle.hpp"

namespace veskaro::shell::win32 {

using FontHandle = detail::Handle<HFONT, release::gdi_object<HFONT>>;

class OutsideBarView {
 public:
  // Loads an address in the window (the button's target).
  using GoTo = std::function<void(const std::string& address)>;

  // Made hidden, as a child of the window.
  OutsideBarView(HWND parent, GoTo go_to);
  OutsideBarView(const OutsideBarView&) = delete;
  OutsideBarView& operator=(const OutsideBarView&) = delete;
  OutsideBarView(OutsideBarView&&) = delete;
  OutsideBarView& operator=(OutsideBarView&&) = delete;
  ~OutsideBarView();

  void show(const OutsideBar& bar);
  void hide();
  // Places the bar across the top of the client area: the height it takes (0 while hidden).
  LONG place(const RECT& client);

  static constexpr const wchar_t* WINDOW_CLASS = L"veskaro-outside-bar";

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void draw_origin(const DRAWITEMSTRUCT& item) const;
  void update_font(double scale);

  HWND parent_;
  GoTo go_to_;
  HWND bar_ = nullptr;
  HWND origin_ = nullptr;  // its text is the whole origin; it is drawn elided from the left
  HWND button_ = nullptr;
  BrushHandle background_;
  FontHandle font_;
  double font_scale_ = 0.0;
  std::string return_to_;
  bool shown_ = false;
};

}  // namespace veskaro::shell::win32
