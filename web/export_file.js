// An export's file on the disk, in the origin's private file system where
// the browser offers it: the export workers write their jobs' bytes
// themselves, each job a file of its own in one folder (writeJobFile: no
// copy through the page or the browser), and the offered file is the
// header and those files in order (jobsFile), read from the disk. Where a
// browser has no such file system the bytes go to the page, into a blob
// (which the browser holds). Each export's files share a name's start; a
// new export removes the files of all but the last finished one (whose
// download the browser may still be saving), and the page's start removes
// any an earlier visit left, before it offers an export.

const folderName = 'exports';

export async function exportFolder() {
  try {
    const root = await navigator.storage.getDirectory();
    return await root.getDirectoryHandle(folderName, { create: true });
  } catch {
    return null;  // no private file system (or no room): the blob of blobs
  }
}

// The export files in the private file system but those whose names start
// with one of keep (without keep: every one).
export async function removeExportFiles(keep = null) {
  try {
    const root = await navigator.storage.getDirectory();
    if (!keep) {
      await root.removeEntry(folderName, { recursive: true });
      return;
    }
    const folder = await root.getDirectoryHandle(folderName);
    const names = [];
    for await (const name of folder.keys()) if (!keep.some((start) => name.startsWith(start))) names.push(name);
    for (const name of names) await folder.removeEntry(name).catch(() => {});
  } catch {
    // none there, or none to be had
  }
}

// In a worker: a job's bytes as the file `name` of the export folder; false
// where the browser offers no synchronous file access there (the bytes then
// go to the page).
export async function writeJobFile(name, bytes) {
  const folder = await exportFolder();
  if (!folder || !globalThis.FileSystemFileHandle?.prototype.createSyncAccessHandle) return false;
  const handle = await folder.getFileHandle(name, { create: true });
  const access = await handle.createSyncAccessHandle();
  const full = () => new Error('no room left for the export in the browser\'s storage for this site');
  try {
    access.truncate(0);
    let written;
    try {
      written = access.write(bytes, { at: 0 });
      access.flush();
    } catch (error) {
      throw error?.name === 'QuotaExceededError' ? full() : error;
    }
    if (written !== bytes.byteLength) throw full();
  } finally {
    access.close();
  }
  return true;
}

// The export's file: the header, then the pieces in order, each the name
// of a job file or a Blob.
export async function jobsFile(head, pieces, type) {
  const folder = pieces.some((p) => typeof p === 'string') ? await exportFolder() : null;
  const parts = [];
  for (const p of pieces) parts.push(typeof p === 'string' ? await (await folder.getFileHandle(p)).getFile() : p);
  return new Blob([head, ...parts], { type });
}
