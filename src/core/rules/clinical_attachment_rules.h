#pragma once

// The checks lab and imaging attachments share: the fields a managed file needs, and the digest that tells two
// copies of one file apart from two files.

#include <QString>

#include "core/records/veterinary_diagnostics.h"

// A name, a managed path, some bytes and a digest.
template <class Kind>
bool attachmentDescribesFile(const VeterinaryAttachmentFields<Kind> &attachment) {
    return !attachment.fileName.trimmed().isEmpty() && !attachment.localRelativePath.trimmed().isEmpty() &&
           attachment.sizeBytes > 0 && !attachment.sha256.trimmed().isEmpty();
}

// Digests compare without blanks around them and without case.
inline QString attachmentDigestKey(const QString &sha256) { return sha256.trimmed().toLower(); }
