// An export's file as it is written, in order, piece by piece: on the disk
// in the origin's private file system where the browser offers it (the page
// and the browser then hold none of it, and the offered File reads from the
// disk), else a blob of blobs (the browser holds it). The header's bytes are
// reserved first and written last (a FLAC header knows its shortest block
// only at the end). One export file at a time: opening the next one removes
// the last, and the page's start removes any an earlier visit left.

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

// {append(bytes) -> a promise settled once bytes may be used again,
// finish(head) -> Blob or File, abort(), onDisk}.
export async function openExportFile(headLength, type) {
  await removeExportFiles();
  const folder = await exportFolder();
  let handle = null, writable = null;
  if (folder) {
    try {
      handle = await folder.getFileHandle(`export-${Date.now()}`, { create: true });
      writable = await handle.createWritable();
      await writable.write(new Uint8Array(headLength));
    } catch {
      if (writable) await writable.abort().catch(() => {});
      writable = null;
    }
  }
  if (!writable) {
    let file = new Blob([]);
    return {
      onDisk: false,
      append(bytes) {
        file = new Blob([file, bytes]);  // copied: bytes may be used again at once
        return Promise.resolve();
      },
      async finish(head) {
        return new Blob([head, file], { type });
      },
      async abort() {
        file = null;
      },
    };
  }
  // Writes queue in order; the first failure is the export's.
  let pending = Promise.resolve(), failed = null;
  return {
    onDisk: true,
    append(bytes) {
      pending = pending.then(() => failed || writable.write(bytes)).catch((error) => { failed = failed || error; });
      return pending;
    },
    async finish(head) {
      await pending;
      if (failed) throw new Error(`the file could not be written (${failed.message || failed})`);
      await writable.write({ type: 'write', position: 0, data: head });
      await writable.close();
      const file = await handle.getFile();
      return file.type === type ? file : new File([file], file.name, { type });
    },
    async abort() {
      await pending;
      await writable.abort().catch(() => {});
      await removeExportFiles();
    },
  };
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
