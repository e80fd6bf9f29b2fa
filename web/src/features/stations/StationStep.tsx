// The wizard's first step: one radio row per station and the button that adds one.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { ChevronRight, Earth, Pencil, Plus } from 'lucide-react';
import { BrandIcon } from '../../components/BrandIcon';
import { revealWithFocus } from '../../lib/reveal';
import { DEFAULT_STATION, displayAddress, isBuiltinStation, type Station } from './stations';

interface StationStepProps {
  stations: Station[];
  currentId: string;
  disabled: boolean;
  onSelect: (id: string) => void;
  onEdit: (station: Station) => void;
  onAdd: () => void;
  // Set to the chosen station's radio.
  chosenRef?: RefObject<HTMLInputElement>;
}

export function StationStep({ stations, currentId, disabled, onSelect, onEdit, onAdd, chosenRef }: StationStepProps) {
  const listRef = useRef<HTMLFieldSetElement>(null);

  // The chosen row may lie outside the list's scroll area: a station stored far down, or one just
  // added. The list scrolls it into its own area before the first paint.
  useLayoutEffect(() => {
    const list = listRef.current;
    const row = list?.querySelector('.station-row--chosen');
    if (!list || !row) return;
    const box = list.getBoundingClientRect();
    const rowBox = row.getBoundingClientRect();
    if (rowBox.top < box.top) list.scrollTop -= box.top - rowBox.top;
    else if (rowBox.bottom > box.bottom) list.scrollTop += rowBox.bottom - box.bottom;
  }, [currentId, stations.length]);

  // When that area lies partly below the fold, the page brings the row into view beside the focus,
  // in the next frame, once a new step has been scrolled to its top.
  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>('.station-row--chosen');
    if (!row) return undefined;
    const frame = requestAnimationFrame(() => revealWithFocus(row));
    return () => cancelAnimationFrame(frame);
  }, [currentId, stations.length]);

  return (
    <div className="station-step">
      <fieldset ref={listRef} className="station-list" disabled={disabled}>
        <legend className="visually-hidden">选择中转站（单选）</legend>
        {stations.map((station) => {
          const builtin = isBuiltinStation(station);
          const chosen = station.id === currentId;
          return (
            <div key={station.id} className={`station-row${chosen ? ' station-row--chosen' : ''}`}>
              <label className="station-row__choice">
                <input
                  ref={chosen ? chosenRef : undefined}
                  type="radio"
                  name="station"
                  className="visually-hidden"
                  value={station.id}
                  checked={chosen}
                  onChange={() => onSelect(station.id)}
                />
                <span className="station-row__emblem" aria-hidden="true">
                  {builtin ? <BrandIcon className="station-row__logo" /> : <Earth size={20} />}
                </span>
                <span className="station-row__text">
                  <span className="station-row__name">
                    {station.name}
                    {station.id === DEFAULT_STATION.id && <span className="badge">默认</span>}
                  </span>
                  <span className="station-row__address" title={displayAddress(station)}>
                    {displayAddress(station)}
                  </span>
                </span>
                <span className="radio-mark" aria-hidden="true" />
              </label>
              {!builtin && (
                <button
                  type="button"
                  className="icon-button station-row__edit"
                  aria-label={`编辑 ${station.name}`}
                  onClick={() => onEdit(station)}
                >
                  <Pencil size={16} aria-hidden="true" />
                </button>
              )}
            </div>
          );
        })}
      </fieldset>
      <button type="button" className="add-station" disabled={disabled} onClick={onAdd}>
        <Plus size={18} aria-hidden="true" className="add-station__plus" />
        <span className="add-station__text">
          <span className="add-station__title">添加其他中转站</span>
          <span className="add-station__hint">填写名称和 API 地址</span>
        </span>
        <ChevronRight size={18} aria-hidden="true" />
      </button>
    </div>
  );
}
