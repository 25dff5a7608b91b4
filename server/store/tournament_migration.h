#pragma once

namespace wickspin::store {

// Editions get a state and a champion; every edition gets its seven matches in one table (so a
// match id names one match of one stage, whatever endpoint it is sent to); refused winner reports
// are kept for the operator. Places carry over. The rows of the former league, semifinal and final
// tables were recorded without the schedule checks, so they are left where they are, unread: an
// edition that was being played starts its bracket again from the league, and one whose final had
// a winner is complete with that champion. Older editions that never filled are void.
constexpr const char* edition_play_schema = R"sql(
ALTER TABLE tournaments ADD COLUMN default_start_date TEXT NOT NULL DEFAULT '';
ALTER TABLE tournaments ADD COLUMN revision BIGINT NOT NULL DEFAULT 0;
ALTER TABLE editions ADD COLUMN state TEXT NOT NULL DEFAULT 'open';
ALTER TABLE editions ADD COLUMN champion_id BIGINT REFERENCES accounts(id);
ALTER TABLE editions ADD COLUMN closed_at_ms BIGINT;
ALTER TABLE editions ADD COLUMN finished_at_ms BIGINT;
CREATE TABLE edition_matches (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  stage TEXT NOT NULL,
  slot INTEGER NOT NULL,
  player1_id BIGINT REFERENCES accounts(id),
  player2_id BIGINT REFERENCES accounts(id),
  played_as TEXT,
  computer_opponent_of BIGINT REFERENCES accounts(id),
  winner_id BIGINT REFERENCES accounts(id),
  decided INTEGER NOT NULL DEFAULT 0,
  decided_by TEXT,
  reported_by BIGINT REFERENCES accounts(id),
  decided_at_ms BIGINT,
  UNIQUE (edition_id, stage, slot)
);
CREATE TABLE refused_reports (
  id {id},
  tournament_id BIGINT,
  edition_id BIGINT REFERENCES editions(id),
  match_id BIGINT REFERENCES edition_matches(id),
  stage TEXT NOT NULL,
  match_ref TEXT NOT NULL,
  reporter_id BIGINT NOT NULL REFERENCES accounts(id),
  winner_ref TEXT NOT NULL,
  reason TEXT NOT NULL,
  received_at_ms BIGINT NOT NULL
);
CREATE INDEX refused_reports_by_edition ON refused_reports(edition_id);
INSERT INTO edition_matches (edition_id, stage, slot, player1_id, player2_id)
  SELECT e.id, 'league', s.column1,
         (SELECT n.account_id FROM entries n WHERE n.edition_id = e.id AND n.place = 2 * s.column1),
         (SELECT n.account_id FROM entries n WHERE n.edition_id = e.id AND n.place = 2 * s.column1 + 1)
  FROM editions e CROSS JOIN (VALUES (0), (1), (2), (3)) AS s;
INSERT INTO edition_matches (edition_id, stage, slot)
  SELECT e.id, 'semifinal', s.column1 FROM editions e CROSS JOIN (VALUES (0), (1)) AS s;
INSERT INTO edition_matches (edition_id, stage, slot) SELECT e.id, 'final', 0 FROM editions e;
UPDATE editions SET state = 'complete', finished_at_ms = created_at_ms,
  champion_id = (SELECT f.winner_id FROM final_matches f WHERE f.edition_id = editions.id)
  WHERE EXISTS (SELECT 1 FROM final_matches f WHERE f.edition_id = editions.id AND f.winner_id IS NOT NULL);
UPDATE editions SET state = 'playing', closed_at_ms = created_at_ms
  WHERE state = 'open' AND (SELECT COUNT(*) FROM entries n WHERE n.edition_id = editions.id) >=
        (SELECT t.capacity FROM tournaments t WHERE t.id = editions.tournament_id);
UPDATE editions SET state = 'void', finished_at_ms = created_at_ms
  WHERE state = 'open' AND number < (SELECT MAX(x.number) FROM editions x WHERE x.tournament_id = editions.tournament_id);
)sql";

} // namespace wickspin::store
