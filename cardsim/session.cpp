/*
 * Resets, revalidates and changes the current DF and EF of a Session against a Card.
 */
#include "cardsim/session.h"

namespace cardsim {

void Session::PowerOn(const Card& card) {
  *this = Session{};
  if (card.mf) current_df = kMfId;
}

void Session::Revalidate(const Card& card) {
  const Df* df = card.FindDf(current_df);
  if (df == nullptr) {
    // The current DF is gone from the card, so the session starts over as at power-on.
    PowerOn(card);
    return;
  }
  if (current_ef && df->efs.count(*current_ef) == 0) current_ef.reset();
}

void Session::EnterDf(uint16_t id) {
  if (id != current_df) security_state = 0;
  current_df = id;
  current_ef.reset();
}

}  // namespace cardsim
