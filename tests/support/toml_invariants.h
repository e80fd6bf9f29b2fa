// What every TOML document must satisfy after a parse and after each edit, checked by the TOML
// tests so that a fault in the bookkeeping shows where it happens rather than at some later lookup.
#pragma once

#include <gtest/gtest.h>

#include "toml/document.h"

namespace connector::test {

// Success, or every broken rule with the key path where it breaks:
// - each table's and inline table's keys are unique, and a key index, when one is kept, lists
//   every entry exactly once where a lookup by its name finds it;
// - header positions are unique, absent on implicit and dotted tables, and rise through each array
//   of tables;
// - an implicit table holds no key/value lines.
::testing::AssertionResult toml_invariants_hold(const toml::Document& document);

}  // namespace connector::test
