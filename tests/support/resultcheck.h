#pragma once
#include <gtest/gtest.h>

#include "shared/result/result.h"

// A result as a test assertion, so that a failure's text shows in the report:
// EXPECT_TRUE(Succeeded(Load(...))), EXPECT_TRUE(Failed(Load(...))).
inline ::testing::AssertionResult Succeeded(const TResult& r) {
  if (r.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.text().toStdString();
}
inline ::testing::AssertionResult Failed(const TResult& r) {
  if (!r.ok()) return ::testing::AssertionSuccess() << r.text().toStdString();
  return ::testing::AssertionFailure() << "succeeded";
}
