-- An attachment is stored only in the form every device reads back unchanged: a new or changed
-- entry of a lab result or imaging record names its id, as the program writes it. The program
-- reads an entry without an id by giving it one (and drops a lab file whose id is blank), so every
-- device would change such an entry on reading and could never send its record back. An entry
-- stored before this stays as it is: attachments_refusal passes entries the record already holds.

create function private.attachment_id_refusal(p_entity_type text, p_attachment jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when jsonb_typeof(p_attachment) is distinct from 'object' then null  -- refused as before
    when jsonb_typeof(p_attachment -> 'id') is distinct from 'string'
         or (p_entity_type = 'veterinaryLabResults'
             and btrim(p_attachment ->> 'id', E' \t\n\r\f\u000b\u00a0') = '')
      then 'Ek dosyanın kimliği eksik'
  end
$$;

revoke all on function private.attachment_id_refusal(text, jsonb) from public;
grant execute on function private.attachment_id_refusal(text, jsonb) to service_role;

-- As before, each new or changed entry's id checked first.
create or replace function private.attachments_refusal(
  p_business_id text, p_entity_type text, p_record_id text, p_payload jsonb, p_stored jsonb
) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_attachment jsonb;
  v_refusal text;
begin
  if p_entity_type not in ('veterinaryLabResults', 'veterinaryImagingRecords')
     or coalesce(jsonb_typeof(p_payload -> 'attachments'), 'null') = 'null' then
    return null;
  end if;
  if jsonb_typeof(p_payload -> 'attachments') <> 'array' then
    return 'Ek dosya listesi geçersiz';
  end if;
  for v_attachment in select value from jsonb_array_elements(p_payload -> 'attachments') loop
    continue when jsonb_typeof(p_stored -> 'attachments') = 'array'
      and exists (select 1 from jsonb_array_elements(p_stored -> 'attachments') s where s.value = v_attachment);
    v_refusal := coalesce(private.attachment_id_refusal(p_entity_type, v_attachment),
                          private.attachment_refusal(p_business_id, p_entity_type, p_record_id, p_payload, v_attachment));
    if v_refusal is not null then
      return v_refusal;
    end if;
  end loop;
  return null;
end
$$;
