// What a failing COM call leaves on the calling thread: an error description for the caller to
// pick up with GetErrorInfo.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <oleauto.h>

namespace veskaro::testing_support {

inline void leave_error_info(const wchar_t* description) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(::CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  ::SetErrorInfo(0, info);
  info->Release();
  create->Release();
}

}  // namespace veskaro::testing_support
