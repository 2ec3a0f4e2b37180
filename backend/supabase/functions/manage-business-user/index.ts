// Hosted entry: the same handler the local server runs.
import { handle } from './handler.js';
import { hostedCtx } from '../_shared/hosted.ts';

Deno.serve(async (req) => handle(req, await hostedCtx(req)));
