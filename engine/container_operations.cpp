/*
 * One-call forms of the container operations for the front ends. Each opens the container at a
 * path with its password, runs one Container method, and lets the handle go when it returns. The
 * options differ by need. Listing opens with the small listing buffer, and deleting and adding
 * open for a change, so the lock is held before anything is read. The other operations use the
 * defaults. Each returns the opening's failure as it came, or else the operation's result.
 */
#include "engine/container_operations.h"

#include <memory>

namespace tvx {

Result ListContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                     std::vector<ListedEntry>* entries) {
  std::unique_ptr<Container> container;
  OpenOptions options;
  // A listing reads records after seeks, each of which refills the buffer, so a page-sized buffer
  // keeps each refill small.
  options.bufferSize = kListingBuffer;
  if (Result opened = OpenContainer(context, containerPath, password, &container, options); !opened.ok()) {
    return opened;
  }
  return container->List(entries);
}

Result DecryptContainer(const OperationContext& context, const std::string& containerPath,
                        const std::string& outputFolder, const Password& password,
                        const std::vector<std::int32_t>& selection, DecryptReport* report) {
  std::unique_ptr<Container> container;
  if (Result opened = OpenContainer(context, containerPath, password, &container); !opened.ok()) return opened;
  // A container that is not listable is refused here with kLegacyFormat, naming the container's
  // own path, rather than decrypted with the target's default overwrite mode.
  if (!container->traits().listable) return Result::Failure(ResultKind::kLegacyFormat, container->path());
  DecryptTarget target;
  target.folder = outputFolder;
  target.selection = Selection::AllIfEmpty(selection);
  return container->Decrypt(target, report);
}

Result TestContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                     const std::vector<std::int32_t>& selection, TestReport* report) {
  *report = TestReport{};
  std::unique_ptr<Container> container;
  // The report was emptied before this open, so a failure here leaves it empty; Test appends to
  // it.
  if (Result opened = OpenContainer(context, containerPath, password, &container); !opened.ok()) return opened;
  return container->Test(Selection::AllIfEmpty(selection), report);
}

Result DeleteEntries(const OperationContext& context, const std::string& containerPath, const Password& password,
                     const std::vector<std::int32_t>& selection, DeletedCounts* counts) {
  // An empty selection succeeds before anything is opened, so no lock is taken and no password is
  // checked. Decrypting and testing instead turn an empty list into every entry.
  if (selection.empty()) return Result::Ok();
  std::unique_ptr<Container> container;
  OpenOptions options;
  options.access = OpenOptions::Access::kChange;
  if (Result opened = OpenContainer(context, containerPath, password, &container, options); !opened.ok()) {
    return opened;
  }
  return container->Delete(Selection::Only(selection), counts);
}

Result AddToContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                      const std::vector<EncryptSource>& sources, CompressionMode compression, AddedCounts* counts) {
  std::unique_ptr<Container> container;
  OpenOptions options;
  options.access = OpenOptions::Access::kChange;
  if (Result opened = OpenContainer(context, containerPath, password, &container, options); !opened.ok()) {
    return opened;
  }
  return container->Add(sources, compression, counts);
}

Result DecryptEntryTo(const OperationContext& context, const std::string& containerPath, const Password& password,
                      std::int32_t index, platform::File& sink, const std::string& sinkName,
                      const std::string& spoolFolder, StreamedEntry* entry) {
  std::unique_ptr<Container> container;
  if (Result opened = OpenContainer(context, containerPath, password, &container); !opened.ok()) return opened;
  // The stream target keeps its defaults of offset 0 and length -1, so the whole entry is written
  // to the sink.
  return container->StreamEntry(index, {sink, sinkName, spoolFolder}, entry);
}

}  // namespace tvx
