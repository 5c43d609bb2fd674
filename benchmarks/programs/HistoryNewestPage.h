// The work both history-open programs do once their store is open: the newest page of
// one conversation, as the chat window reads it.
#pragma once

inline constexpr char kNewestPageSql[] =
    "SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_DATE, MSG_CONTENT FROM MSGS "
    "WHERE USER_ID=? AND MSG_DIRECTION<6 ORDER BY MSG_DATE DESC, MSG_NUM_ID DESC LIMIT 50";
inline constexpr int kNewestPageContact = 1000;
