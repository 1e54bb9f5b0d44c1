// An export's file on the disk, in the origin's private file system where
// the browser offers it: the export workers write their jobs' bytes
// themselves, each job a file of its own in one folder (writeJobFile: no
// copy through the page or the browser), and the offered file is the
// header and those files in order (jobsFile), read from the disk. Where a
// browser has no such file system the bytes go to the page, into a blob
// (which the browser holds). One export at a time: the next one removes the
// last one's files, and the page's start removes any an earlier visit left.

const folderName = 'exports';

export async function exportFolder() {
  try {
    const root = await navigator.storage.getDirectory();
    return await root.getDirectoryHandle(folderName, { create: true });
  } catch {
    return null;  // no private file system (or no room): the blob of blobs
  }
}

// Every export file left in the private file system.
export async function removeExportFiles() {
  try {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(folderName, { recursive: true });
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
  try {
    access.truncate(0);
    if (access.write(bytes, { at: 0 }) !== bytes.byteLength) throw new Error(`${name}: a short write`);
    access.flush();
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
