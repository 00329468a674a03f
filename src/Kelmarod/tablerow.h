// The row of a rule-table slot of the game object, bounded by the table's count.
#pragma once

#include "utils/refcounted.h"

#include <cstdint>
#include <memory>

// The row of a table slot; none outside the table or for an empty slot.
template <typename Row> Row* RowAt(const std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t count, int32_t id) {
  if (!rows || id < 0 || id >= count)
    return nullptr;
  return rows[id].Get();
}
