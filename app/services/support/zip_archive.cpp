#include "services/support/zip_archive.h"

#include <zip.h>

#include <memory>

namespace talvex {

namespace {

QString zipErrorText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceCloser>;

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

std::optional<QByteArray> buildZipArchive(const QList<ZipEntry>& entries, QString* error) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  // The archive is written into a memory source that outlives zip_close (kept), then copied out.
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &zerror));
  if (!target) {
    setError(error, zipErrorText(&zerror));
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &zerror);
  if (!archive) {
    setError(error, zipErrorText(&zerror));
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  zip_source_keep(target.get());  // the archive owns one reference now; ours outlives zip_close
  for (const ZipEntry& entry : entries) {
    // libzip copies nothing: the buffer must live until zip_close, which `entries` does.
    zip_source_t* data =
        zip_source_buffer(archive, entry.bytes.constData(), static_cast<zip_uint64_t>(entry.bytes.size()), 0);
    const QByteArray name = entry.name.toUtf8();
    const zip_int64_t index = data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      setError(error, QString::fromUtf8(zip_strerror(archive)));
      zip_discard(archive);
      zip_error_fini(&zerror);
      return std::nullopt;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(archive) != 0) {
    setError(error, QString::fromUtf8(zip_strerror(archive)));
    zip_discard(archive);
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  zip_error_fini(&zerror);

  QByteArray bytes;
  zip_stat_t st;
  if (zip_source_stat(target.get(), &st) != 0 || zip_source_open(target.get()) != 0) {
    setError(error, QStringLiteral("the archive could not be read back"));
    return std::nullopt;
  }
  bytes.resize(static_cast<qsizetype>(st.size));
  const zip_int64_t read = zip_source_read(target.get(), bytes.data(), st.size);
  zip_source_close(target.get());
  if (read != static_cast<zip_int64_t>(st.size)) {
    setError(error, QStringLiteral("the archive could not be read back"));
    return std::nullopt;
  }
  return bytes;
}

std::optional<QList<ZipEntry>> readZipArchive(const QByteArray& archiveBytes, QString* error) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* source =
      zip_source_buffer_create(archiveBytes.constData(), static_cast<zip_uint64_t>(archiveBytes.size()), 0, &zerror);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    setError(error, zipErrorText(&zerror));
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  zip_error_fini(&zerror);
  QList<ZipEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_file_t* file = nullptr;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0))) {
      setError(error, QString::fromUtf8(zip_strerror(archive)));
      zip_discard(archive);
      return std::nullopt;
    }
    ZipEntry entry{QString::fromUtf8(st.name), QByteArray(static_cast<qsizetype>(st.size), '\0')};
    const zip_int64_t read = zip_fread(file, entry.bytes.data(), st.size);
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(st.size)) {
      setError(error, QStringLiteral("entry %1 is damaged").arg(entry.name));
      zip_discard(archive);
      return std::nullopt;
    }
    entries << std::move(entry);
  }
  zip_discard(archive);
  return entries;
}

}  // namespace talvex
