#pragma once
// Whether an HTTP reply that Qt finished without an error lacks part of its body.
//
// When a server closes the connection in the middle of a body whose length it announced, Qt's
// HTTP layer sometimes takes the close for the end of a body without a length and finishes the
// reply with no error; which way it goes depends on when the close is seen. A body shorter than its
// Content-Length is then cut short, not complete. (Qt drops the header when it decompresses a
// body itself, so a decompressed body is never judged against the compressed length.)

#include <QtCore/QtGlobal>

class QNetworkReply;

// True when `reply` announced a Content-Length and fewer than that many body bytes were received;
// never for an answer that has no body (HEAD, 1xx, 204, 304).
bool qelReplyCutShort(const QNetworkReply& reply, qint64 receivedBytes);
