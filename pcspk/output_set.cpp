/*
 * Collects a command's outputs and writes them together: commit opens all targets first, so one
 * that is refused stops the command before any bytes are written, then stages all, and puts files
 * in place last.
 */
#include "pcspk/output_set.h"

#include <fmt/format.h>

#include <memory>

#include "pcspk/commands.h"

namespace pcspk {

void OutputSet::add(const std::string& path, std::vector<uint8_t> bytes, std::optional<ChosenName> chosen) {
  pending_.push_back({path, std::move(bytes), std::move(chosen)});
}

void OutputSet::add(const std::string& path, std::FILE* content) {
  pending_.push_back({path, {}, std::nullopt, content});
}

namespace {

constexpr std::size_t kCopyChunk = std::size_t(1) << 16;

void stage(OutputFile& file, const std::vector<uint8_t>& bytes, std::FILE* content) {
  if (!content) return file.stage(bytes);
  file.stage_chunks([&](const OutputFile::ChunkWriter& write) {
    // The reading starts at the beginning wherever the position was left; rewind also clears the
    // error flag tested below.
    std::rewind(content);
    std::vector<uint8_t> chunk(kCopyChunk);
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), content)) > 0;) write({chunk.data(), n});
    if (std::ferror(content))
      throw UserError(fmt::format("cannot write {}: reading back its temporary copy failed", file.target().string()));
  });
}

}  // namespace

void OutputSet::commit() {
  std::vector<std::unique_ptr<OutputFile>> files;
  for (auto& p : pending_) files.push_back(std::make_unique<OutputFile>(p.path, std::move(p.chosen)));
  // Files go first: their temporaries can still be discarded if a write fails, while bytes sent to
  // a stream cannot be taken back.
  for (bool streams : {false, true})
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i]->is_stream() == streams) stage(*files[i], pending_[i].bytes, pending_[i].content);
  for (auto& f : files) f->commit();
  pending_.clear();
}

}  // namespace pcspk
