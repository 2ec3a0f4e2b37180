#pragma once

#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"

namespace vetfields {
// A reference bound: only a JSON number counts; anything else, text included, is none.
void readOptionalNumber(std::optional<double> &member, const JsonValue &value, recordjson::ReadContext &ctx);
inline constexpr rule::Custom<std::optional<double>> optionalNumber{&readOptionalNumber};
}  // namespace vetfields

// Attachment paths come from other devices too. A safe path is relative, made of "/"-separated
// segments none of which is empty, "." or "..", ends in "." or a blank, holds ":", "\" or a control
// character, or names a Windows device; anything else must never reach the file system.
bool isSafeRelativeAttachmentPath(const QString &relativePath);
// The managed copy of an attachment inside folder, or the empty text when its stored path is unsafe:
// such an attachment counts as missing.
QString attachmentLocalFilePath(const QString &folder, const QString &relativePath);

struct VeterinaryLabMeasurement {
    QString id;
    QString name;
    double value = 0.0;
    QString unit;  // may be empty
    std::optional<double> referenceMin;
    std::optional<double> referenceMax;

    // Only a finite value with a usable range can be shown against it.
    bool keepAfterRead() const;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-lab-measure"});
        v("name", name, vetfields::trimmedText);
        v("value", value, rule::Real{std::numeric_limits<double>::quiet_NaN()});
        v("unit", unit, vetfields::trimmedText);
        v("referenceMin", referenceMin, vetfields::optionalNumber);
        v("referenceMax", referenceMax, vetfields::optionalNumber);
    }
};

// Lab and imaging attachments have the same fields; they differ in their read defaults and in
// whether a blank id is usable.
template <class Kind>
struct VeterinaryAttachmentFields {
    QString id;
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    std::int64_t sizeBytes = 0;
    QString sha256;             // lower-case hex of the content
    QString localRelativePath;  // relative to the attachment folder of its kind, "/" between segments
    QString storageObjectKey;   // empty until the cloud sync assigns one
    bool storageSynced = false;
    std::optional<QString> addedByUserId;
    QString addedByName;
    LocalDateTime addedAt;

    // A file without a name, a content hash, a path or any bytes cannot be opened or synced.
    bool keepAfterRead() const {
        if (Kind::idRequired && id.trimmed().isEmpty()) return false;
        return !fileName.trimmed().isEmpty() && !localRelativePath.trimmed().isEmpty() && !sha256.trimmed().isEmpty() &&
               sizeBytes > 0;
    }

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{Kind::idPrefix});
        v("fileName", fileName, rule::Text{Kind::defaultFileName});
        v("mimeType", mimeType, rule::Text{"application/octet-stream"});
        v("sizeBytes", sizeBytes, rule::Int{0});
        v("sha256", sha256, rule::Text{});
        v("localRelativePath", localRelativePath, rule::Text{});
        v("storageObjectKey", storageObjectKey, rule::Text{});
        v("storageSynced", storageSynced, rule::Bool{false});
        v("addedByUserId", addedByUserId, vetfields::userId);
        v("addedByName", addedByName, rule::Text{});
        v("addedAt", addedAt, rule::DateOrNow{});
    }
};

namespace vetfields {
struct LabAttachmentKind {
    static constexpr const char *idPrefix = "vet-lab-file";
    static constexpr const char *defaultFileName = "Tahlil dosyası";
    static constexpr bool idRequired = true;
};
struct ImagingAttachmentKind {
    static constexpr const char *idPrefix = "vet-imaging-file";
    static constexpr const char *defaultFileName = "goruntuleme-dosyasi";
    static constexpr bool idRequired = false;
};
}  // namespace vetfields

struct VeterinaryLabAttachment : VeterinaryAttachmentFields<vetfields::LabAttachmentKind> {};
struct VeterinaryImagingAttachment : VeterinaryAttachmentFields<vetfields::ImagingAttachmentKind> {};

struct VeterinaryLabResult : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return requestedAt; }
    QString testName = QStringLiteral("Tahlil");
    LocalDateTime requestedAt;
    std::optional<LocalDateTime> resultAt;  // none while pending
    QString sampleType;
    QString laboratoryName;
    QString resultText;
    QString referenceText;
    QString interpretation;
    QString notes;
    std::vector<VeterinaryLabMeasurement> measurements;
    std::vector<VeterinaryLabAttachment> attachments;

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-lab");
        v("testName", testName, rule::Text{"Tahlil"});
        v("requestedAt", requestedAt, rule::DateOrNow{});
        v("resultAt", resultAt, rule::Date{});
        v("sampleType", sampleType, rule::Text{});
        v("laboratoryName", laboratoryName, rule::Text{});
        v("resultText", resultText, rule::Text{});
        v("referenceText", referenceText, rule::Text{});
        v("interpretation", interpretation, rule::Text{});
        v("notes", notes, rule::Text{});
        v("measurements", measurements, rule::Default{});
        v("attachments", attachments, rule::Default{});
        visitTrailing(v);
    }
};

enum class VeterinaryImagingType { radiography, ultrasound, ct, mri, endoscopy, other };
VORLA_ENUM_NAMES(VeterinaryImagingType, "radiography", "ultrasound", "ct", "mri", "endoscopy", "other");

struct VeterinaryImagingRecord : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return performedAt ? *performedAt : requestedAt; }
    VeterinaryImagingType imagingType = VeterinaryImagingType::radiography;
    QString studyName = QStringLiteral("Görüntüleme");
    LocalDateTime requestedAt;
    std::optional<LocalDateTime> performedAt;  // none while pending
    QString bodyRegion;
    QString projections;
    QString findings;
    QString impression;
    QString notes;
    std::vector<VeterinaryImagingAttachment> attachments;

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-imaging");
        v("imagingType", imagingType, rule::Enum<VeterinaryImagingType>{VeterinaryImagingType::radiography});
        v("studyName", studyName, rule::Text{"Görüntüleme"});
        v("requestedAt", requestedAt, rule::DateOrNow{});
        v("performedAt", performedAt, rule::Date{});
        v("bodyRegion", bodyRegion, rule::Text{});
        v("projections", projections, rule::Text{});
        v("findings", findings, rule::Text{});
        v("impression", impression, rule::Text{});
        v("notes", notes, rule::Text{});
        v("attachments", attachments, rule::Default{});
        visitTrailing(v);
    }
};
