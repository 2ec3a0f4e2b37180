// The program's clinical kinds and collections as its C++ tables list them, so that the server's rights are
// checked against the same lists (src/core/persistence/clinical_kinds.h, collection_registry.h).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const tables = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/core/persistence');

function tableText(file, start) {
  const text = fs.readFileSync(path.join(tables, file), 'utf8');
  const from = text.indexOf(start);
  if (from < 0) throw new Error(`${file}: ${start} not found`);
  return text.slice(from, text.indexOf('}();', from));
}

// The collection keys of the clinical kinds, in the table's order. Read when asked, so that the module loads
// in a copy of the backend alone.
export const clinicalKinds = () => [...tableText('clinical_kinds.h', 'kClinicalKinds = [')
  .matchAll(/\{C::(\w+),\s*"/g)].map((m) => m[1]);

// Every collection the cloud shares: key, read permissions constant, write permission and record scope.
export const sharedCollections = () => [...tableText('collection_registry.h', 'kCollections = [')
  .matchAll(/shared\(C::\w+,\s*"(\w+)",\s*\d+,\s*(\w+),\s*"(\w*)",\s*S::(\w+)\)/g)]
  .map(([, key, read, write, scope]) => ({ key, read, write, scope }));
