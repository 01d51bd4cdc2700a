/*
 * Compares gains in decibels; one above the cap is replaced, and the wanted figure kept for the
 * caller.
 */
#include "pcspk/gain_cap.h"

#include "pcspk/normalize.h"

namespace pcspk {

NormalizingGain capped_normalizing_gain(double wanted) {
  const double wanted_db = gain_to_db(wanted);
  if (wanted_db <= kMaxNormalizingGainDb) return {wanted, std::nullopt};
  return {db_to_gain(kMaxNormalizingGainDb), wanted_db};
}

}  // namespace pcspk
