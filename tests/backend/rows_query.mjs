// The backend stand-in's rows as @supabase/postgrest-js reads them, shared by the
// scripts that read them back for tests.
import { PostgrestClient } from '@supabase/postgrest-js';

//! A client of the stand-in at `url`, signed in with `token`.
export const clientOf = (url, token) =>
  new PostgrestClient(`${url}/rest/v1`, { headers: { apikey: 'any', Authorization: `Bearer ${token}` } });

//! Every row of `table` whose columns hold the values of `eq`, with the columns (and
//! embedded tables) of `select`, all columns when it is left out.
export async function rowsOf(db, table, eq, select) {
  let query = db.from(table).select(select ?? '*');
  for (const [column, value] of Object.entries(eq ?? {}))
    query = query.eq(column, value);
  const { data, error } = await query;
  if (error) throw new Error(`${table}: ${error.code} ${error.message}`);
  return data;
}
